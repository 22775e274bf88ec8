// The per-file action of a walk and the walk itself: a handler is called with
// the full path of each file and may stop the walk; an iterator calls one
// handler for every file it finds. Handlers and iterators live on their
// caller's stack or in the document.
#pragma once

#include <string>

class IFileHandler {
public:
    virtual ~IFileHandler() = default;
    // False asks the walk to stop.
    virtual bool HandleFile(const std::string& path) = 0;
};

class IFileIterator {
public:
    virtual ~IFileIterator() = default;
    // False when a handler stopped the walk.
    virtual bool Run() = 0;
};
