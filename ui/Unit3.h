#pragma once

#include "DocumentBuffer.h"
#include "Form.h"

namespace pagoro {
class Memo;
}

class TForm3 : public pagoro::Form {
    Q_OBJECT

public:
    TForm3();

    // The composed text: the text of Memo1.
    pagoro::DocumentBuffer& Composed() { return composed_; }

    pagoro::Memo* Memo1;

private:
    pagoro::DocumentBuffer composed_;
};

extern TForm3* Form3;
