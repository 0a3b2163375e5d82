#pragma once

#include "host/IPlugIn.h"
#include "host/ProgressLog.h"
#include "host/app/PlugInLoader.h"
#include "host/app/TestDocument.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace orvex::test {

// The real plug-in, loaded into the test program through its class factory as the host program
// loads it, and initialised once. For the end-to-end tests, which link the host program's library.
inline std::shared_ptr<IPlugIn> loadedPlugIn() {
    static app::PlugInLoader loader;
    static std::shared_ptr<IPlugIn> p = [] {
        auto created = loader.create();
        if (created) created->Initialize(std::make_shared<ProgressLog>());
        return created;
    }();
    return p;
}

// A document (one the host program wrote), opened in the test program with that plug-in; a
// document that cannot be read fails the test and comes back empty.
inline std::unique_ptr<app::TestDocument> openDocument(const QString& path) {
    auto doc = std::make_unique<app::TestDocument>(loadedPlugIn());
    QString error;
    EXPECT_TRUE(doc->load(path, error)) << error.toStdString();
    return doc;
}

} // namespace orvex::test
