// Kestrane: a full-screen ride through a city on a moped.
#include "app/frmMain.h"

int main()
{
    frmMain mainWindow;
    mainWindow.Form_Load();
}
