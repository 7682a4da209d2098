// The RTF codec: read into a document, write it back, and read that again.
#include "rtfcodec.h"

#include <QGuiApplication>
#include <QTextDocument>

using namespace Report;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Fonts of a text document need the application object; the offscreen platform has them.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_rtf";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString rtf = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    QTextDocument document;
    if (RtfCodec::toDocument(rtf, &document)) {
        QTextDocument again;
        RtfCodec::toDocument(RtfCodec::fromDocument(document), &again);
    }
    return 0;
}
