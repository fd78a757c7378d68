// The photo dialog through Qt: the platform's own file dialog where the platform theme has
// one, Qt's dialog otherwise. Qt never changes the process's current folder for a dialog.
#include "picker.h"

#include "host_texts.h"

#include <QFileDialog>
#include <QStringList>

namespace selvaro::host {

PickedFile showProductImageDialog(QWidget *owner)
{
    QFileDialog dialog(owner, texts::pickerTitle());
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt writes patterns space-separated inside the last parentheses; the label's own
    // parentheses stay part of the label. The dialog shows only the label.
    const QString patterns = QString::fromLatin1(kPickerPatterns).replace(QLatin1Char(';'), QLatin1Char(' '));
    dialog.setNameFilter(texts::pickerFilterLabel() + QLatin1String(" (") + patterns
                         + QLatin1Char(')'));
    dialog.setOption(QFileDialog::HideNameFilterDetails);

    PickedFile picked;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return picked; // cancelled
    picked.outcome = PickedFile::Outcome::Chosen;
    picked.path = dialog.selectedFiles().constFirst();
    return picked;
}

} // namespace selvaro::host
