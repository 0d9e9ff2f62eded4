# Splits each run of a program into the parts of its time, in
# milliseconds, one "part value" a line, from what `perf script` prints of
# a `perf record` of a shell that starts the runs one after another, with
# the system calls' tracepoints (read, write, exit_group, the return of
# wait4) and the execs; a run is the process from its exec of the program
# to the return of the shell's wait for it:
#   start    from the exec to the first read of the list (64 KiB or more
#            from a descriptor other than standard input)
#   read     the reads of the list
#   build    from the first read of the list to the first write to
#            standard output, less the reads: the split and build
#   display  the writes to standard output up to the read of the commands,
#            and after it, from the first write to the last
#   command  from the read of the commands to the next write: the sort or
#            the add
#   save     from the last write to standard output, or from the read of
#            the commands where nothing was shown after it, to exit_group
#   exit     from exit_group to the return of the shell's wait for the
#            process, which has ended and given its memory back
#
#   perf script -i DATA | awk -v program=NAME -f parts.awk
# An argument of the call, as perf shows it: "fd: 0x00000001", or, where
# it could not take the record apart, "fd=1".
function argument(name,    at) {
	if (match($0, name ": 0x[0-9a-f]+")) {
		at = substr($0, RSTART, RLENGTH)
		sub(/^[^:]*: 0x/, "", at)
		return hex(at)
	}
	if (match($0, " " name "=[0-9]+")) {
		at = substr($0, RSTART, RLENGTH)
		sub(/^[^=]*=/, "", at)
		return at + 0
	}
	return 0
}
function hex(digits,    n, i) {
	n = 0
	for (i = 1; i <= length(digits); i++)
		n = n * 16 + index("0123456789abcdef", substr(digits, i, 1)) - 1
	return n
}

# "comm pid [cpu] seconds: event: arguments"
{
	for (i = 2; i < NF; i++)
		if ($i ~ /^\[[0-9]+\]$/)
			break
	if (i + 2 > NF)
		next
	task = $(i - 1)
	t = $(i + 1)
	sub(/:$/, "", t)
	t *= 1000
	event = $(i + 2)
	sub(/:$/, "", event)
}

event == "sched:sched_process_exec" && $0 ~ ("filename=[^ ]*/" program " ") {
	r0 = reads = in0 = in0end = w0 = w1 = lastw = group = ""
	pid = task
	exec = t
	next
}
# The shell's wait returns the process's number, in hexadecimal.
event == "syscalls:sys_exit_wait4" && pid != "" && $NF ~ /^0x/ && hex(substr($NF, 3)) == pid {
	parts(t)
	runs++
	pid = ""
	next
}
pid == "" || task != pid { next }
event == "syscalls:sys_enter_read" { fd = argument("fd"); count = argument("count"); began = t; next }
event == "syscalls:sys_exit_read" {
	if (fd != 0 && count >= 65536) {
		if (r0 == "")
			r0 = began
		reads += t - began
	} else if (fd == 0 && in0 == "") {
		in0 = began
		in0end = t
	}
	next
}
event == "syscalls:sys_enter_write" { fd = argument("fd"); began = t; next }
event == "syscalls:sys_exit_write" && fd == 1 {
	if (w0 == "")
		w0 = began
	if (in0 != "" && w1 == "")
		w1 = began
	lastw = t
	next
}
event == "syscalls:sys_enter_exit_group" { group = t; next }

END {
	if (runs == 0) {
		print "parts.awk: no whole run of " program > "/dev/stderr"
		exit 1
	}
}

function parts(ended) {
	if (r0 == "" || w0 == "" || group == "") {
		print "parts.awk: a run of " program " without its reads, writes or exit" > "/dev/stderr"
		exit 1
	}
	if (in0 == "")
		in0 = in0end = lastw
	printf "start %.3f\n", r0 - exec
	printf "read %.3f\n", reads
	printf "build %.3f\n", w0 - r0 - reads
	printf "display %.3f\n", (in0 - w0) + (w1 != "" ? lastw - w1 : 0)
	printf "command %.3f\n", w1 != "" ? w1 - in0end : 0
	printf "save %.3f\n", group - (w1 != "" ? lastw : in0end)
	printf "exit %.3f\n", ended - group
}
