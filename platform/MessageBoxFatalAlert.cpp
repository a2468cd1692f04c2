/*
 * Shows the fatal alert as a blocking critical message box whose only button is Quit.
 */
#include "platform/MessageBoxFatalAlert.h"

#include <QMessageBox>

namespace ferrow {

void MessageBoxFatalAlert::present(const QString &message, const QString &informativeText)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Critical);
    box.setTextFormat(Qt::PlainText);
    box.setText(message);
    box.setInformativeText(informativeText);
    box.addButton(QObject::tr("Quit"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace ferrow
