#include "Application.h"
#include "Shell.h"
#include "Unit1.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    pagoro::SetUpApplication(app);
    CreateForms();
    pagoro::ShowDialog(Form1);
    const int status = QApplication::exec();
    DestroyForms();
    return status;
}
