#pragma once
// The device list's row-menu entries for profiles: "Export parameters…" saves the grid's values of the
// module last read as a profile file; "Apply profile…" writes a profile file to the selected modules (or,
// with none selected, to the module of the row) and opens a window with the per-module results.
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class TDevice;
class TDmDatabase;
class TFrmProfileApply;
class TMainFlow;
class TRichEditCtrl;

class TProfileActions : public QObject {
    Q_OBJECT
public:
    // Asks for a file: where to save (`AbSave`) or which profile to open; empty when the user cancels.
    using TFileChooser = std::function<QString(bool AbSave, const QString& AsTitle, const QString& AsFilter)>;

    // Adds the two entries to the device list's row menu.
    TProfileActions(TMainFlow& AFlow, TDmDatabase& ADb, TRichEditCtrl* ALog, QWidget* AWindow);

    // The file dialogs by default; tests choose files without a dialog.
    void setFileChooser(TFileChooser AChooser) { FChooser = std::move(AChooser); }
    // The window of the last "Apply profile…", while it is open.
    TFrmProfileApply* LastDialog() const;

    void ExportParams(TDevice* ADev);
    void ApplyProfile(TDevice* ADev);

signals:
    void DialogOpened(TFrmProfileApply* ADialog);

private:
    TMainFlow& FFlow;
    TDmDatabase& FDb;
    TRichEditCtrl* FLog;
    QWidget* FWindow;
    TFileChooser FChooser;
    QPointer<TFrmProfileApply> FLastDialog;
};
