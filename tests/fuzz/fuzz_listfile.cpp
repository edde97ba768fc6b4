// The playlist file's reader on any bytes: every encoding it accepts (the
// system's UTF-8 with bytes that are not UTF-8, UTF-8, UTF-16 LE and BE with
// their marks). The entries it reads are written back in the same and in
// every other encoding and read again.

#include "FuzzCheck.h"
#include "app/ListFile.h"

#include <QStringList>

using namespace velumo;

namespace {

constexpr ListEncoding kEncodings[] = {ListEncoding::System, ListEncoding::Utf8Bom,
                                       ListEncoding::Utf16LeBom, ListEncoding::Utf16BeBom};

// Text that every encoding holds: no lone surrogates (those stand for bytes
// that are not UTF-8, which only the system encoding keeps).
bool portable(const QStringList& entries) {
    for (const QString& entry : entries) {
        if (!QStringView(entry).isValidUtf16())
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const ListFileContent content = ListFile::decode(bytes);
    for (const QString& entry : content.entries)
        FUZZ_CHECK(!entry.contains(u'\r') && !entry.contains(u'\n'));

    // Saved in its own encoding, the file reads back as it was read.
    const ListFileContent same =
        ListFile::decode(ListFile::encode(content.entries, content.encoding));
    FUZZ_CHECK(same.encoding == content.encoding);
    FUZZ_CHECK(same.entries == content.entries);

    // A file that is already in the written form is written byte for byte.
    const QByteArray encoded = ListFile::encode(content.entries, content.encoding);
    FUZZ_CHECK(ListFile::encode(same.entries, same.encoding) == encoded);

    if (!portable(content.entries))
        return 0;
    for (ListEncoding encoding : kEncodings) {
        const ListFileContent other = ListFile::decode(ListFile::encode(content.entries, encoding));
        FUZZ_CHECK(other.entries == content.entries);
    }
    return 0;
}
