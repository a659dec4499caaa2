// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shell.h"

#include "Unit1.h"
#include "Unit10.h"
#include "Unit11.h"
#include "Unit12.h"
#include "Unit2.h"
#include "Unit3.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "Unit8.h"
#include "Unit9.h"

// Creates the program's windows in the order their constructors need and deletes them in reverse.
// Form1 comes first because the others work on its document, Form3 before Form4 and Form5, which
// take its composed text, and Form5 before Form7. ShowsBeside has to wait until Form4 and Form5
// both exist.
void CreateForms()
{
    Form1 = new TForm1;
    pagoro::DocumentBuffer& page = Form1->Document();
    Form2 = new TForm2(page);
    Form3 = new TForm3(page, Form1->Keeper());
    Form4 = new TForm4(Form3->Composed(), Form1->Keeper());
    Form5 = new TForm5(Form3->Composed());
    Form3->ShowsBeside(*Form5, *Form4);
    Form6 = new TForm6(page);
    Form7 = new TForm7(page, *Form5, *Form5->Edit1);
    Form8 = new TForm8(page);
    Form9 = new TForm9(page);
    Form10 = new TForm10(page);
    Form11 = new TForm11(page);
    Form12 = new TForm12(page);
}

// Takes the pointer by reference so that the global itself becomes null; a repeated call then
// deletes null, which does nothing.
template <class Window> static void destroy(Window*& form)
{
    delete form;
    form = nullptr;
}

void DestroyForms()
{
    destroy(Form12);
    destroy(Form11);
    destroy(Form10);
    destroy(Form9);
    destroy(Form8);
    destroy(Form7);
    destroy(Form6);
    destroy(Form5);
    destroy(Form4);
    destroy(Form3);
    destroy(Form2);
    destroy(Form1);
}
