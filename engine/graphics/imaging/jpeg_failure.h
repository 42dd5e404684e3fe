#pragma once
// The error handling that the image processor gives libjpeg: a failure jumps back to the setjmp
// of the function that called the library (which then reports it as a false result), and
// warnings are not printed. Include after <jpeglib.h>. One per decoder or encoder object.
#include <csetjmp>

namespace Engine::Graphics::Imaging {

struct JpegFailure {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};

    jpeg_error_mgr* Install() {
        jpeg_error_mgr* installed = jpeg_std_error(&manager);
        manager.error_exit = [](j_common_ptr info) {
            std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1);
        };
        manager.output_message = [](j_common_ptr) {};
        return installed;
    }
};

}  // namespace Engine::Graphics::Imaging
