#pragma once
// While one of these lives, every close in the program closes the file and then
// reports lost data (EIO), as network and user-space file systems do when the
// data cannot be stored at close. The test program is linked with
// --wrap=close, so calls from the program's own code come here.

class FailingCloses {
public:
    FailingCloses();
    ~FailingCloses();
    FailingCloses(const FailingCloses&) = delete;
    FailingCloses& operator=(const FailingCloses&) = delete;
    // How many closes were made to fail.
    static int Failed();
};
