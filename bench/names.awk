# Writes a storage.dat of n names, one a line, of letters drawn from A-Z
# and a-z. The class says which names:
#   random    each of 1 to 31 letters (the default)
#   shared8   the same first 8 letters, then 1 to 31 drawn ones; so too
#   shared16  with 16 and
#   shared30  with 30 shared letters
#   equal     n - 1 equal names of 31 letters, then one that sorts first
#   onebyte   31 letters each, all with the same first letter
#   long      random names as above, but for 8 lines of 1 MiB of drawn
#             letters spread evenly among them
# The generator is the minimal standard one (multiplier 48271, modulus
# 2^31 - 1) written out here, because awk's own rand() differs between awk
# implementations and the lists must not.
#
#   awk -v n=100000 [-v seed=1] [-v class=random] -f names.awk > storage.dat
function draw() {
	x = (x * 48271) % 2147483647
	return x
}

# len drawn letters; one draw gives two of them.
function letters(len,    s, j) {
	s = ""
	for (j = 1; j < len; j += 2)
		s = s pair[draw() % 2704]
	if (j == len)
		s = s substr(alphabet, draw() % 52 + 1, 1)
	return s
}

BEGIN {
	if (n == "" || n < 0) {
		print "names.awk: usage: awk -v n=COUNT [-v seed=S] [-v class=C] -f names.awk" > "/dev/stderr"
		exit 2
	}
	alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
	for (p = 0; p < 52 * 52; p++)
		pair[p] = substr(alphabet, int(p / 52) + 1, 1) substr(alphabet, p % 52 + 1, 1)
	x = (seed == "" ? 1 : seed) % 2147483647
	if (x <= 0)
		x = 1
	shared = "MaximilianAugustusFriedrichVonHohenberg"
	if (class == "" || class == "random") {
		for (i = 0; i < n; i++)
			print letters(draw() % 31 + 1)
	} else if (class ~ /^shared[0-9]+$/) {
		prefix = substr(shared, 1, substr(class, 7) + 0)
		for (i = 0; i < n; i++)
			print prefix letters(draw() % 31 + 1)
	} else if (class == "equal") {
		same = substr(shared, 1, 31)
		for (i = 1; i < n; i++)
			print same
		if (n > 0)
			print "A"
	} else if (class == "onebyte") {
		for (i = 0; i < n; i++)
			print "M" letters(30)
	} else if (class == "long") {
		# A long line is printed a KiB at a time: awk would copy a string
		# grown a piece at a time over and over.
		every = int(n / 8)
		for (i = 0; i < n; i++) {
			if (every > 0 && i % every == int(every / 2) && i < 8 * every) {
				for (k = 0; k < 1024; k++)
					printf "%s", letters(1024)
				print ""
			} else
				print letters(draw() % 31 + 1)
		}
	} else {
		print "names.awk: " class ": no such class" > "/dev/stderr"
		exit 2
	}
}
