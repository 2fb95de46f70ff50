#pragma once

#include "bench/support/PlainPageCopy.h"
#include "framework/SafeSave.h"
#include "mainwindow/ReapplyBatch.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <future>
#include <stdexcept>
#include <vector>

// The same baseline on two threads, pipelined as a re-apply is and by the same thread: it reads
// each page and writes the save's temporary file, while the calling thread flushes it and renames
// it over the page. As there, the calling thread does the first page of a group itself while the
// other thread starts on the second.
class PipelinedPlainCopy
{
public:
    // Reads and saves one group of pages (a re-apply tick's).
    void Copy(const QStringList &paths, bool flush)
    {
        if (paths.isEmpty())
            return;
        std::vector<std::promise<SafeSave::Staged>> staged(size_t(paths.size()));
        std::vector<std::future<SafeSave::Staged>> ready;
        for (auto &promise : staged)
            ready.push_back(promise.get_future());
        const auto stage = [&](qsizetype i) {
            try {
                staged[size_t(i)].set_value(
                    SafeSave::Stage(paths.at(i), PlainRead(paths.at(i)), PlainSaveOptions(flush)));
            } catch (...) {
                staged[size_t(i)].set_exception(std::current_exception());
            }
        };
        std::future<void> rest = m_reader.Read([&] {
            for (qsizetype i = 1; i < paths.size(); ++i)
                stage(i);
        });
        stage(0);
        std::exception_ptr failure;
        for (auto &page : ready) {
            try {
                if (!SafeSave::Commit(page.get()))
                    throw std::runtime_error("cannot save a page");
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
        rest.wait();
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    ReapplyBatch::Reader m_reader;
};
