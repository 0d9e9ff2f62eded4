# Turns the bytes of a file, as `od -An -v -tu1` lists them, into a format
# string with which printf(1) writes those bytes again.
{
	for (i = 1; i <= NF; i++) {
		b = $i + 0
		if (b == 37)
			printf "%%%%"
		else if (b == 92)
			printf "\\\\"
		else if (b == 10)
			printf "\\n"
		else if (b >= 32 && b <= 126)
			printf "%c", b
		else
			printf "\\%03o", b
	}
}
