#pragma once

// The first step of start-up: the process-wide text-recognition client, made
// from the service-account key "auth/cloudvision.json" under the resource
// base directory. Runs before logging is configured and before the
// application object exists.

namespace serindo {

// Throws cloud::CredentialsError (the message names the file and what is
// wrong, never the key's content) when the key is missing, unreadable or
// invalid, and cloud::VisionError when VISION_EMULATOR_HOST is set but unusable.
// Makes no request: the first token is fetched by the first recognition.
void create_recognition_client();

}  // namespace serindo
