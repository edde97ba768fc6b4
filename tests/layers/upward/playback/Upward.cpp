#include "forms/MainWindow.h"
