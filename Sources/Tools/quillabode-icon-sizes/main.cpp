// A build step: writes the application's icon in each hicolor size, scaled down from the art.
// Usage: quillabode-icon-sizes ART FOLDER NAME SIZE... writes FOLDER/<size>x<size>/apps/NAME.png for each size.
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fputs("usage: quillabode-icon-sizes ART FOLDER NAME SIZE...\n", stderr);
        return 2;
    }
    const QImage art(QString::fromLocal8Bit(argv[1]));
    if (art.isNull() || art.width() != art.height()) {
        std::fprintf(stderr, "quillabode-icon-sizes: %s is not a square picture\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        // Only smaller: enlarged art would be blurred, and a theme scales up better itself.
        if (end == argv[i] || *end != '\0' || size < 1 || size > art.width()) {
            std::fprintf(stderr, "quillabode-icon-sizes: no %s icon from a %d-pixel picture\n", argv[i], art.width());
            return 1;
        }
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(sizeFolder, name);
        const QImage icon = size == art.width()
                                ? art
                                : art.scaled(int(size), int(size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!QDir().mkpath(sizeFolder) || !icon.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
            std::fprintf(stderr, "quillabode-icon-sizes: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
