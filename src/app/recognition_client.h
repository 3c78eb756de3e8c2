#pragma once

// A step of start-up: the process-wide text-recognition client, made from
// the service-account key "auth/cloudvision.json" under the resource base
// directory. main runs it once logging and the log file are set up and before
// the clock icon templates are read and the application object exists.
//
// Threads: the main thread only, before the toolkit starts; the client it
// makes is thread-safe and used by the scan's recognition threads
// (cloud/vision_client.h).

namespace serindo {

// Throws cloud::CredentialsError (the message names the file and what is
// wrong, never the key's content) when the key is missing, unreadable or
// invalid, and cloud::VisionError when VISION_EMULATOR_HOST is set but unusable.
// Makes no request: the first token is fetched by the first recognition.
void create_recognition_client();

}  // namespace serindo
