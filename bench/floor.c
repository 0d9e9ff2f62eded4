/*
 * The floor of a session: what the machine needs at least for the work
 * tobrel does, with nothing of tobrel in it, in one process as tobrel is.
 *
 *   floor LIST SHOWN SAVED PEAK
 *
 * copies LIST and then SHOWN to /dev/null as cat(1) does, reading 128 KiB
 * at a time; when SAVED is not 0, writes that many bytes to a new file in
 * the current folder, syncs it, links it as LIST.floor and renames it onto
 * floor.dat, then syncs the folder, as a save does; and first-touches PEAK
 * bytes of fresh memory, a page at a time.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void die(const char *what)
{
	fprintf(stderr, "floor: %s: %s\n", what, strerror(errno));
	exit(1);
}

static void cat(const char *file, int out)
{
	static char bytes[1 << 17];
	ssize_t got;
	int fd = open(file, O_RDONLY | O_CLOEXEC);

	if (fd < 0)
		die(file);
	while ((got = read(fd, bytes, sizeof bytes)) > 0)
		if (write(out, bytes, (size_t)got) != got)
			die("write to /dev/null");
	if (got < 0)
		die(file);
	(void)close(fd);
}

static void save(const char *file, long long size)
{
	static char bytes[1 << 16];
	char from[64], name[4096];
	int fd;

	memset(bytes, 'n', sizeof bytes);
	fd = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
	if (fd < 0)
		die("open");
	while (size > 0) {
		size_t part = size < (long long)sizeof bytes ? (size_t)size : sizeof bytes;
		ssize_t wrote = write(fd, bytes, part);
		if (wrote <= 0)
			die("write");
		size -= wrote;
	}
	if (fsync(fd) != 0)
		die("fsync");
	snprintf(from, sizeof from, "/proc/self/fd/%d", fd);
	snprintf(name, sizeof name, "%s.floor", file);
	(void)unlink(name);
	if (linkat(AT_FDCWD, from, AT_FDCWD, name, AT_SYMLINK_FOLLOW) != 0)
		die("linkat");
	if (rename(name, "floor.dat") != 0)
		die("rename");
	if (close(fd) != 0)
		die("close");
	fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0 || fsync(fd) != 0)
		die("fsync of the folder");
}

static void touch(long long bytes)
{
	long page = sysconf(_SC_PAGESIZE);
	char *memory = malloc((size_t)bytes);
	long long at;

	if (memory == NULL)
		die("malloc");
	for (at = 0; at < bytes; at += page)
		((volatile char *)memory)[at] = 1;
}

int main(int argc, char **argv)
{
	int null;

	if (argc != 5) {
		fprintf(stderr, "usage: floor LIST SHOWN SAVED PEAK\n");
		return 2;
	}
	null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	if (null < 0)
		die("/dev/null");
	cat(argv[1], null);
	cat(argv[2], null);
	if (atoll(argv[3]) != 0)
		save(argv[1], atoll(argv[3]));
	touch(atoll(argv[4]));
	return 0;
}
