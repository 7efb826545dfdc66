// Binds the actions whose windows live outside the shell to their handlers.
#pragma once

class TMainForm;

// Connects every row of the command table to its action of main.
void InstallCommands(TMainForm& main);
// Opens the tool windows the start-up preferences ask for; the main window
// calls it once it is first shown.
void OpenStartupWindows(TMainForm& main);
