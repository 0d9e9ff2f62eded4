# Writes a storage.dat of n names, one a line, each of 1 to 31 letters
# drawn from A-Z and a-z. The generator is the minimal standard one
# (multiplier 48271, modulus 2^31 - 1) written out here, because awk's own
# rand() differs between awk implementations and the lists must not.
#
#   awk -v n=100000 -v seed=1 -f names.awk > storage.dat
BEGIN {
	if (n == "" || n < 0) {
		print "names.awk: usage: awk -v n=COUNT [-v seed=S] -f names.awk" > "/dev/stderr"
		exit 2
	}
	letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
	# One draw gives two letters: half the draws of one letter at a time.
	for (p = 0; p < 52 * 52; p++)
		pair[p] = substr(letters, int(p / 52) + 1, 1) substr(letters, p % 52 + 1, 1)
	x = (seed == "" ? 1 : seed) % 2147483647
	if (x <= 0)
		x = 1
	for (i = 0; i < n; i++) {
		x = (x * 48271) % 2147483647
		len = x % 31 + 1
		name = ""
		for (j = 1; j < len; j += 2) {
			x = (x * 48271) % 2147483647
			name = name pair[x % 2704]
		}
		if (j == len) {
			x = (x * 48271) % 2147483647
			name = name substr(letters, x % 52 + 1, 1)
		}
		print name
	}
}
