#pragma once

#include "access/PasswordDialog.h"

namespace osmira {

// The start-up sign-in: a clerk scrolls to their own staff row and signs in; "取消" ends the program.
PasswordDialogDesign form11Design();

// The settings sign-in: the settings person of the options table's first row; no navigation bar.
PasswordDialogDesign form55Design();

} // namespace osmira
