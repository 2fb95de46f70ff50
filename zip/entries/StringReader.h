#pragma once

#include "zip/entries/FileReader.h"

// A source over the bytes of a string; its stream `bs` can also be handed to ZipArchive::Open.
class StringReader : public FileReader
{
public:
    explicit StringReader(const QByteArray &data);
};
