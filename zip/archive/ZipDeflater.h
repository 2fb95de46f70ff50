#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>
#include <memory>

#include <zlib.h>

// Raw deflate (no zlib or gzip wrapper) at zlib's default level, kept for the whole archive and
// reset for each item: making and dropping zlib's state for every item of a tree of small files
// cost far more than compressing them. The trial that decides whether an item is worth deflating
// has its own small state and shares the output buffer.
class ZipDeflater
{
public:
    ZipDeflater();
    ~ZipDeflater();
    Q_DISABLE_COPY(ZipDeflater)

    // The bytes made by one call of the compressor; valid only until the sink returns.
    using Sink = std::function<void(const char *bytes, qsizetype size)>;

    // Starts a new item. Raises RuntimeException when zlib cannot be set up.
    void Begin();
    // Compresses `size` bytes; `finish` ends the item's stream.
    void Feed(const char *bytes, qsizetype size, bool finish, const Sink &sink);
    // Whether deflating is worth it, judged on the item's first bytes with zlib's fastest level:
    // data that is already compressed (or random) would only grow and cost time.
    bool WorthDeflating(const char *bytes, qsizetype size);

private:
    z_stream m_z = {};
    z_stream m_trial = {};
    bool m_ready = false;
    bool m_trialReady = false;
    std::unique_ptr<Bytef[]> m_out;
};
