/*
 * Builds a Qt application without a GUI, gives the model this desktop's services and hands the
 * thread to the event loop, on which the model's timers and queued calls then run.
 */
#include "main/headless_app.h"

#include "model/model.h"
#include "platform/linux/linux_model_services.h"

#include <QCoreApplication>
#include <QTextStream>

namespace thrumlet {

using namespace Qt::StringLiterals;

int runHeadlessApp(int argc, char** argv) {
    // Comes before the model, whose constructor already sets timers that need an application.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"thrumlet"_s);
    Model model(linuxModelServices());
    QTextStream(stdout) << u"Thrumlet is running without a window as \""_s << model.myName()
                        << u"\" with "_s << model.people().size() << u" paired code(s)"_s
                        << Qt::endl;
    return QCoreApplication::exec();
}

} // namespace thrumlet
