/*
 * The start of programs, timed: runs each PROGRAM in turn, RUNS rounds,
 * with standard input from its INPUT and standard output and standard
 * error to /dev/null, and prints for each, one line each in the order
 * given, the median and the least wall time of its runs in seconds, from
 * the spawn to the end of the wait.
 *
 *   start RUNS INPUT PROGRAM [INPUT PROGRAM]...
 *
 * The programs take their turns run by run, so that a change in the
 * machine's load falls on all of them alike; the first round is not
 * counted, as it may still find the programs' pages out of the cache.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static void die(const char *what, int error)
{
	fprintf(stderr, "start: %s: %s\n", what, strerror(error));
	exit(1);
}

static double now(void)
{
	struct timespec t;

	if (clock_gettime(CLOCK_MONOTONIC, &t) != 0)
		die("clock_gettime", errno);
	return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* One run of program, in seconds; a program killed by a signal did not run. */
static double timed(const char *input, char *program)
{
	posix_spawn_file_actions_t files;
	char *argv[] = {program, NULL};
	double began, ended;
	pid_t pid;
	int status, error;

	if ((error = posix_spawn_file_actions_init(&files)) != 0 ||
	    (error = posix_spawn_file_actions_addopen(&files, 0, input, O_RDONLY, 0)) != 0 ||
	    (error = posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0)) != 0 ||
	    (error = posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0)) != 0)
		die("posix_spawn_file_actions", error);
	began = now();
	if ((error = posix_spawn(&pid, program, &files, NULL, argv, environ)) != 0)
		die(program, error);
	if (waitpid(pid, &status, 0) != pid)
		die("waitpid", errno);
	ended = now();
	posix_spawn_file_actions_destroy(&files);
	if (WIFSIGNALED(status)) {
		fprintf(stderr, "start: %s: killed by signal %d\n", program, WTERMSIG(status));
		exit(1);
	}
	return ended - began;
}

static int earlier(const void *a, const void *b)
{
	double x = *(const double *)a, y = *(const double *)b;

	return (x > y) - (x < y);
}

int main(int argc, char **argv)
{
	int runs, programs, round, i;
	double *times;

	runs = argc > 1 ? atoi(argv[1]) : 0;
	if (runs < 1 || argc < 4 || argc % 2 != 0) {
		fprintf(stderr, "usage: start RUNS INPUT PROGRAM [INPUT PROGRAM]...\n");
		return 2;
	}
	programs = (argc - 2) / 2;
	if ((times = calloc((size_t)programs * (size_t)runs, sizeof *times)) == NULL)
		die("calloc", errno);
	for (round = -1; round < runs; round++)
		for (i = 0; i < programs; i++) {
			double t = timed(argv[2 + 2 * i], argv[3 + 2 * i]);

			if (round >= 0)
				times[i * runs + round] = t;
		}
	for (i = 0; i < programs; i++) {
		double *own = times + i * runs;

		qsort(own, (size_t)runs, sizeof *own, earlier);
		printf("%.9f %.9f\n", runs % 2 ? own[runs / 2] : (own[runs / 2 - 1] + own[runs / 2]) / 2,
		       own[0]);
	}
	return fflush(stdout) == 0 ? 0 : 1;
}
