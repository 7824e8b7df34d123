/* Windows stand-in for the outside converter, run through Wine by the tests:
 *   MDI2TIF.EXE -source <document> -dest <tiff> -log <log>
 * A TIFF source is copied to the -dest path (exit code 0). A source whose first
 * line is "FOLVANE-WINE-RECIPE" is carried out line by line:
 *   log <bytes>   append the bytes after "log " and a CR LF to the -log file, unchanged
 *   log-ansi <text>  the same for UTF-8 text, written in the ANSI code page, as a
 *                 program that writes its messages through the Windows API does
 *   crash         die of an access violation
 *   exit <n>      end with exit code n
 * Anything else writes an error line to the log and ends with exit code 2. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static const wchar_t* Switch(int argc, wchar_t** argv, const wchar_t* name) {
    for (int i = 1; i + 1 < argc; i += 2)
        if (wcscmp(argv[i], name) == 0) return argv[i + 1];
    return NULL;
}

static char* ReadWhole(const wchar_t* path, long* size) {
    FILE* in = _wfopen(path, L"rb");
    if (!in) return NULL;
    fseek(in, 0, SEEK_END);
    *size = ftell(in);
    fseek(in, 0, SEEK_SET);
    char* bytes = malloc((size_t)*size + 1);
    if (bytes && fread(bytes, 1, (size_t)*size, in) != (size_t)*size) {
        free(bytes);
        bytes = NULL;
    }
    if (bytes) bytes[*size] = 0;
    fclose(in);
    return bytes;
}

static int AppendLog(const wchar_t* log, const char* bytes, size_t size) {
    FILE* out = _wfopen(log, L"ab");
    if (!out) return 0;
    int ok = fwrite(bytes, 1, size, out) == size && fwrite("\r\n", 1, 2, out) == 2;
    return fclose(out) == 0 && ok;
}

/* UTF-8 text in the ANSI code page that Wine chose for the user's locale. */
static int AppendAnsiLog(const wchar_t* log, const char* utf8) {
    int wide = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
    wchar_t* text = malloc(sizeof(wchar_t) * (size_t)wide);
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, wide);
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, NULL, 0, NULL, NULL);
    char* ansi = malloc((size_t)size);
    WideCharToMultiByte(CP_ACP, 0, text, -1, ansi, size, NULL, NULL);
    int ok = AppendLog(log, ansi, strlen(ansi));
    free(ansi);
    free(text);
    return ok;
}

static int Fail(const wchar_t* dest, const wchar_t* log, const char* message) {
    char line[4096];
    snprintf(line, sizeof line, "%ls\t%s", dest, message);
    AppendLog(log, line, strlen(line));
    return 2;
}

static int RunRecipe(char* recipe, const wchar_t* log) {
    char* line = strchr(recipe, '\n');
    while (line) {
        char* start = line + 1;
        line = strchr(start, '\n');
        if (line) *line = 0;
        size_t length = strlen(start);
        if (length && start[length - 1] == '\r') start[--length] = 0;
        if (strncmp(start, "log-ansi ", 9) == 0) {
            if (!AppendAnsiLog(log, start + 9)) return 3;
        } else if (strncmp(start, "log ", 4) == 0) {
            if (!AppendLog(log, start + 4, length - 4)) return 3;
        } else if (strcmp(start, "crash") == 0) {
            volatile int* nowhere = NULL;
            *nowhere = 1;
        } else if (strncmp(start, "exit ", 5) == 0) {
            return atoi(start + 5);
        }
    }
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    const wchar_t* source = Switch(argc, argv, L"-source");
    const wchar_t* dest = Switch(argc, argv, L"-dest");
    const wchar_t* log = Switch(argc, argv, L"-log");
    if (!source || !dest || !log) {
        fprintf(stderr, "usage: MDI2TIF.EXE -source <document> -dest <tiff> -log <log>\n");
        return 1;
    }
    long size = 0;
    char* bytes = ReadWhole(source, &size);
    if (!bytes) return Fail(dest, log, "Cannot open the document.");
    int result;
    if (size >= 4 && (memcmp(bytes, "II*\0", 4) == 0 || memcmp(bytes, "MM\0*", 4) == 0)) {
        FILE* out = _wfopen(dest, L"wb");
        int ok = out && fwrite(bytes, 1, (size_t)size, out) == (size_t)size;
        if (out && fclose(out) != 0) ok = 0;
        result = ok ? 0 : Fail(dest, log, "Cannot write the TIFF file.");
    } else if (strncmp(bytes, "FOLVANE-WINE-RECIPE", 19) == 0) {
        result = RunRecipe(bytes, log);
    } else {
        result = Fail(dest, log, "The document is not in a format the converter reads.");
    }
    free(bytes);
    return result;
}
