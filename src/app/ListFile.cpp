#include "app/ListFile.h"

#include "platform/files/FileReplace.h"
#include "platform/files/PathBytes.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

namespace velumo {

namespace {

// UTF-8 text (the system code page is UTF-8 here) goes through
// pathFromBytes/pathToBytes, so that file names that are not valid UTF-8 keep
// their bytes.
struct Mark {
    ListEncoding encoding;
    QByteArrayView bytes;
    QStringConverter::Encoding converter;
    bool utf8() const {
        return converter == QStringConverter::Utf8 || converter == QStringConverter::System;
    }
};

const Mark kMarks[] = {
    {ListEncoding::Utf8Bom, QByteArrayView("\xEF\xBB\xBF"), QStringConverter::Utf8},
    {ListEncoding::Utf16LeBom, QByteArrayView("\xFF\xFE"), QStringConverter::Utf16LE},
    {ListEncoding::Utf16BeBom, QByteArrayView("\xFE\xFF"), QStringConverter::Utf16BE},
};

const Mark kSystem{ListEncoding::System, QByteArrayView(), QStringConverter::System};

const Mark& markOf(ListEncoding encoding) {
    for (const Mark& mark : kMarks) {
        if (mark.encoding == encoding)
            return mark;
    }
    return kSystem;
}

// The converters take the whole file at once (an incomplete sequence at the end
// decodes to U+FFFD) and keep a mark after the file's own one as U+FEFF.
constexpr auto kFlags =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

} // namespace

ListFileContent ListFile::decode(const QByteArray& bytes) {
    const Mark* mark = &kSystem;
    for (const Mark& m : kMarks) {
        if (bytes.startsWith(m.bytes)) {
            mark = &m;
            break;
        }
    }
    const QByteArrayView body = QByteArrayView(bytes).sliced(mark->bytes.size());
    QString text;
    if (mark->utf8()) {
        text = pathFromBytes(body);
    } else {
        QStringDecoder decoder(mark->converter, kFlags);
        text = decoder.decode(body);
    }

    ListFileContent content;
    content.encoding = mark->encoding;
    const qsizetype size = text.size();
    const QChar* data = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = data[i];
        if (c != u'\r' && c != u'\n')
            continue;
        content.entries.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        content.entries.append(text.sliced(start));
    return content;
}

QByteArray ListFile::encode(const QStringList& entries, ListEncoding encoding) {
    qsizetype length = 0;
    for (const QString& entry : entries)
        length += entry.size() + 2;
    QString text;
    text.reserve(length);
    for (const QString& entry : entries) {
        if (entry.contains(u'\r') || entry.contains(u'\n'))
            continue;
        text += entry;
        text += QLatin1StringView("\r\n");
    }
    // Text in the system code page cannot start with U+FEFF: it would read as
    // the UTF-8 mark. Such text gets the mark before it.
    if (encoding == ListEncoding::System && text.startsWith(QChar(0xFEFF)))
        encoding = ListEncoding::Utf8Bom;
    const Mark& mark = markOf(encoding);
    QByteArray bytes = mark.bytes.toByteArray();
    if (mark.utf8()) {
        bytes += pathToBytes(text);
    } else {
        QStringEncoder encoder(mark.converter, kFlags);
        bytes += encoder.encode(text);
    }
    return bytes;
}

ListFile::ReadResult ListFile::load(const QString& path) {
    ReadResult result;
    if (!QFileInfo::exists(path))
        return result;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (file.error() == QFileDevice::NoError) {
            result.status = Status::Loaded;
            result.content = decode(bytes);
            return result;
        }
    }
    result.status = Status::Failed;
    result.errorString = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
    return result;
}

bool ListFile::save(const QString& path, const QStringList& entries, ListEncoding encoding,
                    QString* error, const WriteCall& write) {
    return replaceFile(path, encode(entries, encoding), error, write);
}

} // namespace velumo
