// The synchronous configuration request of the re-read and of the write commands: the request
// runs with the index of the server in use as its argument while the kit's loop keeps turning,
// and a failure is reported to the user.
#pragma once

#include <cstdint>

#include "engine/config/config_image.h"
#include "engine/requests/request_block.h"

class AdapterWindow;

// Queues `code` (REQ_READ_CONFIG, REQ_WRITE_CONFIG) with `callback` on the panel's image
// (`image`, or the panel's adapter image when null) and waits for it. On a status other than
// 0 it shows " !!! Error in System !!!" / "   Failed to Configure. " and, when
// `rereadOnFailure`, starts a full re-read so that the views show what the adapter holds.
// A read (REQ_READ_CONFIG) that fails is sent once more first, and a read that still fails
// starts no re-read (that would only send it again). 0 when the request ended with status 0,
// else 1. A re-read passes false: its own failure must not start another.
int SendConfigurationRequest(AdapterWindow* panel, int32_t code, RequestCallback callback, ConfigImage* image = nullptr,
                             bool rereadOnFailure = true);
