// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows, one unit each, created hidden in this order:
//
// | unit   | caption          | what it does                                                    |
// |--------|------------------|-----------------------------------------------------------------|
// | Unit1  | Pagoro 1.1       | the main window: the page source and the column of buttons      |
// | Unit2  | Homepage-Titel   | asks for the title and appends the page's skeleton              |
// | Unit3  | Text             | composes running text and appends it as text or a heading       |
// | Unit4  | Fett/Kursiv      | adds bold or italic text to the composed text                   |
// | Unit5  | Bild             | adds a picture to the composed text, or keeps it for a link     |
// | Unit6  | Bild             | appends a picture to the page                                   |
// | Unit7  | Link             | appends a link to an address, with text or a picture            |
// | Unit8  | Hintergrund      | appends a body with a background picture                        |
// | Unit9  | Tabelle          | appends the start of a table                                    |
// | Unit10 | Zelle            | appends the start of a cell                                     |
// | Unit11 | Kopfzelle        | appends the start of a heading cell                             |
// | Unit12 | Laufzeile        | appends a marquee                                               |

// Creates the twelve windows, hidden, in their fixed order: Form1, the main window, first.
void CreateForms();
void DestroyForms();
