// A stand-in product program of the sample setup (the main program and the launcher). It does no work:
// it notes that it ran, with its command line, in "%TEMP%\Sonarel Sample Programs.log", so that a
// test or a person trying the sample can see that the installer started it, and exits with code 0.
#include <windows.h>

#include <string>

#include "../common/ProgramNote.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
    NoteProgramRun(OwnProgramPath() + L" " + (commandLine ? commandLine : L""));
    return 0;
}
