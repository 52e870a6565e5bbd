// What the Sync pages use of the sync folder manager: the records and interfaces of the sync
// store, and the endpoint rules the pages apply themselves with the pages' own messages.
#pragma once

#include <string_view>

#include "internal/syncfolder/records.h"
#include "vexo/base/error.h"

namespace plenith::settings {

using syncfolder::Connection;
using syncfolder::Credentials;
using syncfolder::Entry;
using syncfolder::ErrCanvasOpen;
using syncfolder::ErrCredentialsMissing;
using syncfolder::Folder;
using syncfolder::kExampleEndpoint;
using syncfolder::Manager;
using syncfolder::Report;
using syncfolder::S3;
using syncfolder::Snapshot;
using syncfolder::SnapshotInfo;
using syncfolder::SnapshotPage;
using syncfolder::Status;
using syncfolder::SyncTime;
using syncfolder::Wipe;

// Splits an endpoint text ("https://host/bucket/prefix") into a connection and validates it,
// with the messages the endpoint field shows.
vexo::base::Result<Connection> ParseEndpoint(std::string_view text);

}  // namespace plenith::settings
