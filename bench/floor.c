/*
 * The floor of a session: what the machine needs at least for the work
 * tobrel does, with nothing of tobrel in it, in one process as tobrel is.
 *
 *   floor [-s] [-t] LIST SHOWN SAVED PEAK
 *   floor -p LIST
 *
 * copies LIST to /dev/null as cat(1) does, reading 128 KiB at a time, or
 * with -s reads LIST into memory instead, splits it into lines and sorts
 * them in byte order, stable, as a sort session puts them, by a bare radix
 * sort that keeps eight bytes of each line at hand; first-touches what is
 * left of PEAK bytes of fresh memory after the sort's, a page at a time,
 * as the session's list takes it; makes SHOWN bytes in memory, 64 KiB at a
 * time, and writes them to standard output, as the session shows its
 * list; and when SAVED is not 0, writes that many bytes to a new file in
 * the current folder, syncs it, links it as LIST.floor and renames it onto
 * floor.dat, then syncs the folder, as a save does. With -t, it tells on
 * standard error how long each of these parts took. With -p, it writes
 * the lines of LIST as the sort puts them, and does nothing else: a floor
 * that sorted wrongly would be no floor.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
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

/*
 * A line with eight of its bytes from the depth on as one number, the
 * first highest and zeros past its end: most pairs of lines are told apart
 * by their numbers, without reading the lines again.
 */
struct line {
	uint64_t key;
	char *text;
};

/* The lines' text has eight bytes of room past its last NUL. */
static uint64_t keyat(const char *text, size_t depth)
{
	uint64_t key = 0;
	unsigned char bytes[8];
	int i;

	memcpy(bytes, text + depth, sizeof bytes);
	for (i = 0; i < 8 && bytes[i] != 0; i++)
		key |= (uint64_t)bytes[i] << (56 - 8 * i);
	return key;
}

static int before(const struct line *a, const struct line *b, size_t depth)
{
	if (a->key != b->key)
		return a->key < b->key;
	return (a->key & 0xff) != 0 && strcmp(a->text + depth + 8, b->text + depth + 8) < 0;
}

/* Fewer lines than this go faster by insertion than by a scattering. */
enum { fewlines = 32 };

static void insertionsort(struct line *lines, size_t count, size_t depth)
{
	size_t i, j;

	for (i = 1; i < count; i++) {
		struct line line = lines[i];
		for (j = i; j > 0 && before(&line, &lines[j - 1], depth); j--)
			lines[j] = lines[j - 1];
		lines[j] = line;
	}
}

/*
 * Lines whose keys at the depth agree above the shift, scattered by the
 * first byte where the keys differ into scratch and back in their order,
 * then each byte's group in turn; the group of the NUL holds lines that
 * ended there, equal. Where all keys agree, the next eight bytes are the
 * keys.
 */
static void radixsort(struct line *lines, size_t count, size_t depth, struct line *scratch)
{
	size_t sizes[256] = {0}, next[256], i, at;
	uint64_t differ = 0;
	int shift, value;

	if (count < fewlines) {
		insertionsort(lines, count, depth);
		return;
	}
	for (i = 1; i < count; i++)
		differ |= lines[i].key ^ lines[0].key;
	if (differ == 0) {
		if ((lines[0].key & 0xff) == 0)
			return;
		for (i = 0; i < count; i++)
			lines[i].key = keyat(lines[i].text, depth + 8);
		radixsort(lines, count, depth + 8, scratch);
		return;
	}
	for (shift = 56; (differ >> shift) == 0; shift -= 8)
		;
	for (i = 0; i < count; i++)
		sizes[lines[i].key >> shift & 0xff]++;
	for (at = 0, value = 0; value < 256; value++) {
		next[value] = at;
		at += sizes[value];
	}
	for (i = 0; i < count; i++)
		scratch[next[lines[i].key >> shift & 0xff]++] = lines[i];
	memcpy(lines, scratch, count * sizeof *lines);
	for (at = sizes[0], value = 1; value < 256; value++) {
		if (sizes[value] > 1)
			radixsort(lines + at, sizes[value], depth, scratch);
		at += sizes[value];
	}
}

/* How many of their first bytes, at most most, a and b have alike. */
static size_t alike(const char *a, const char *b, size_t most)
{
	size_t same = 0;

	while (same < most && a[same] == b[same])
		same++;
	return same;
}

static char *lineend(char *line, char *last)
{
	return memchr(line, '\n', (size_t)(last - line) + 1);
}

/* The list read into memory whole, with an LF past its end, which ends a
 * last line without one, and eight bytes past that to be read into a key. */
static char *readlist(const char *file, size_t *size)
{
	struct stat status;
	char *text;
	size_t got = 0;
	ssize_t part;
	int fd = open(file, O_RDONLY | O_CLOEXEC);

	if (fd < 0 || fstat(fd, &status) != 0)
		die(file);
	*size = (size_t)status.st_size;
	if ((text = calloc(*size + 1 + 8, 1)) == NULL)
		die("malloc");
	while (got < *size && (part = read(fd, text + got, *size - got)) > 0)
		got += (size_t)part;
	if (got < *size)
		die(file);
	(void)close(fd);
	text[*size] = '\n';
	return text;
}

/* The lines of the list, each ended by a NUL in place of its LF. */
static struct line *splitlines(char *text, size_t size, size_t *count)
{
	struct line *lines;
	char *line, *end;

	*count = 0;
	for (line = text; line < text + size; line = lineend(line, text + size) + 1)
		(*count)++;
	if ((lines = malloc(*count * sizeof *lines)) == NULL)
		die("malloc");
	*count = 0;
	for (line = text; line < text + size; line = end + 1) {
		end = lineend(line, text + size);
		*end = '\0';
		lines[(*count)++].text = line;
	}
	return lines;
}

static void sortlines(struct line *lines, size_t count)
{
	struct line *scratch = malloc(count * sizeof *scratch);
	size_t shared, i;

	if (scratch == NULL)
		die("malloc");
	/* The bytes every line begins with alike tell no line apart. */
	shared = count > 0 ? strlen(lines[0].text) : 0;
	for (i = 1; i < count; i++)
		if (strncmp(lines[i].text, lines[0].text, shared) != 0)
			shared = alike(lines[i].text, lines[0].text, shared);
	for (i = 0; i < count; i++)
		lines[i].key = keyat(lines[i].text, shared);
	radixsort(lines, count, shared, scratch);
}

/*
 * The bytes of the display, as many as the session showed, made in a
 * buffer of 64 KiB a part at a time and written to standard output: the
 * session makes each byte it shows, and so does the floor, at the least
 * cost a byte can be made at.
 */
static void display(long long size)
{
	static char bytes[1 << 16];

	while (size > 0) {
		size_t part = size < (long long)sizeof bytes ? (size_t)size : sizeof bytes;
		ssize_t wrote;

		memset(bytes, 'n', part);
		if ((wrote = write(1, bytes, part)) <= 0)
			die("write to standard output");
		size -= wrote;
	}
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
	/* A sort of the floor's own may take more than the session's list
	 * did, on a list of few lines or none. */
	if (bytes <= 0)
		return;
	long page = sysconf(_SC_PAGESIZE);
	char *memory = malloc((size_t)bytes);
	long long at;

	if (memory == NULL)
		die("malloc");
	for (at = 0; at < bytes; at += page)
		((volatile char *)memory)[at] = 1;
}

/* Seconds since the last call; the first call only starts the count. */
static double lap(void)
{
	static struct timespec last;
	struct timespec now;
	double seconds;

	if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
		die("clock_gettime");
	seconds = (double)(now.tv_sec - last.tv_sec) + (double)(now.tv_nsec - last.tv_nsec) / 1e9;
	last = now;
	return seconds;
}

int main(int argc, char **argv)
{
	int null, sorting = 0, timing = 0;
	double parts[5] = {0};
	long long touched = 0;
	struct line *lines = NULL;
	size_t size, count = 0, i;
	char *text;

	null = open("/dev/null", O_WRONLY | O_CLOEXEC);
	if (null < 0)
		die("/dev/null");
	if (argc == 3 && strcmp(argv[1], "-p") == 0) {
		text = readlist(argv[2], &size);
		lines = splitlines(text, size, &count);
		sortlines(lines, count);
		for (i = 0; i < count; i++)
			printf("%s\n", lines[i].text);
		return fflush(stdout) == 0 ? 0 : 1;
	}
	for (; argc > 1 && argv[1][0] == '-' && argv[1][1] != '\0' && argv[1][2] == '\0'; argc--, argv++)
		if (argv[1][1] == 's')
			sorting = 1;
		else if (argv[1][1] == 't')
			timing = 1;
		else
			break;
	if (argc != 5) {
		fprintf(stderr, "usage: floor [-s] [-t] LIST SHOWN SAVED PEAK\n       floor -p LIST\n");
		return 2;
	}
	(void)lap();
	if (sorting) {
		text = readlist(argv[1], &size);
		parts[0] = lap();
		lines = splitlines(text, size, &count);
		touched = (long long)(size + 1 + 8 + 2 * count * sizeof *lines);
		touch(atoll(argv[4]) - touched);
		parts[1] = lap();
		sortlines(lines, count);
		parts[2] = lap();
	} else {
		cat(argv[1], null);
		parts[0] = lap();
		touch(atoll(argv[4]));
		parts[1] = lap();
	}
	display(atoll(argv[2]));
	/* One sorted line shown apart, so that the sort is not left out as
	 * unused. */
	if (count > 0 && write(null, lines[0].text, strlen(lines[0].text)) < 0)
		die("write to /dev/null");
	parts[3] = lap();
	if (atoll(argv[3]) != 0)
		save(argv[1], atoll(argv[3]));
	parts[4] = lap();
	if (timing)
		fprintf(stderr, "read %.6f\nsplit and build %.6f\nsort %.6f\ndisplay %.6f\nsave %.6f\n",
		        parts[0], parts[1], parts[2], parts[3], parts[4]);
	return 0;
}
