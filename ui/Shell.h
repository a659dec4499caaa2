// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Creates the twelve windows, hidden, in their fixed order: Form1, the main window, first.
void CreateForms();
void DestroyForms();
