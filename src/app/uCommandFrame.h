#pragma once
// TCommandFrame: one row of the batch panel, left to right: the choose box captioned with the row number,
// the command, hex form, append CR LF, the number button (it does nothing) and the delay in milliseconds.
// It shows a TrBatchRow and says when the user changed it; while its command is being sent it is
// highlighted.
#include "uBatchFile.h"

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;


class TCommandFrame : public QWidget {
    Q_OBJECT
public:
    // Row key `AiKey` (0-23): number AiKey + 1, component name "C" and the key.
    explicit TCommandFrame(int AiKey, QWidget* AParent = nullptr);

    int iKey() const { return FiKey; }
    TrBatchRow Row() const;
    // Shows `ARow` without reporting it as the user's change.
    void ShowRow(const TrBatchRow& ARow);
    bool bSending() const { return FbSending; }
    void SetSending(bool AbSending);
    // Widths of the choose, hex, enter, number and delay columns, so the rows line up under the heads.
    void SetColumnWidths(int AiChoose, int AiHex, int AiEnter, int AiNo, int AiDelay);
    void Retranslate();

    QCheckBox* ChooseBox() const { return FChoose; }
    QLineEdit* CommandEdit() const { return FCommand; }
    QCheckBox* HexBox() const { return FHex; }
    QCheckBox* EnterBox() const { return FEnter; }
    QPushButton* NoButton() const { return FNo; }
    QLineEdit* DelayEdit() const { return FDelay; }

signals:
    void RowEdited(int AiKey, const TrBatchRow& ARow);

private:
    void Edited();

    int FiKey;
    bool FbShowing = false;
    bool FbSending = false;
    QCheckBox* FChoose = nullptr;
    QLineEdit* FCommand = nullptr;
    QCheckBox* FHex = nullptr;
    QCheckBox* FEnter = nullptr;
    QPushButton* FNo = nullptr;
    QLineEdit* FDelay = nullptr;
};
