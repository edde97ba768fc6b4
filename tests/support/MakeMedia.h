#pragma once

#include <QString>
#include <QStringList>

namespace velumo::test {

// Media a test makes for itself, beside the shared files that
// tests/media/make_media.sh makes once per run.

// Runs ffmpeg with `args` (inputs, filters, codecs, and the output file
// last), printing only errors and overwriting the output. True when it ended
// normally with 0 within `msec`.
bool runFfmpeg(const QStringList& args, int msec = 60000);

// A 320x240 clip of one solid colour with a tone, `seconds` long; kept when
// `path` exists already.
bool makeColourClip(const QString& path, const QString& colour, double seconds);

} // namespace velumo::test
