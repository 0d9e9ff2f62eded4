# Prints a storage.dat the way tobrel shows it: the menu, the numbered and
# quoted list between its frame lines, and the prompt. The benchmark's
# anchor for loading and showing the list.
BEGIN {
	printf " == Main menu == \n \033[31;1mA\033[0mdd Person \n \033[31;1mR\033[0memove Person \n \033[31;1mS\033[0mort list\n"
	printf " --- Content of list ---\n"
}
{ printf "%d) '%s'\n", NR, $0 }
END {
	printf " --- End ---\n"
	printf "Your choice\250 "
}
