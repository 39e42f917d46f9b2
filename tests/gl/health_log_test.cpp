// The long-run health line on a real driver: the debug output reaches the counter even without a
// debug context, so that a long run's "gl_errors=0" means the driver reported nothing.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <fstream>
#include <string>
#include "app/modes/health_log.h"
#include "platform/window.h"
#include "renderer/gl_functions.h"

TEST(HealthLog, CountsTheErrorsTheDriverReports)
{
    if (!gl.glCreateProgram) {
        ASSERT_TRUE(createMainWindow(4, 320, 180, 0)) << "no OpenGL 4.6 context (MESA_GL_VERSION_OVERRIDE=4.6?)";
        ASSERT_TRUE(loadGlFunctions(resolveGlProc));
    }
    const std::string path = testing::TempDir() + "health_" + std::to_string(getpid()) + ".txt";
    setenv("MIREWING_HEALTH_LOG", path.c_str(), 1);
    ASSERT_TRUE(startHealthLog());
    EXPECT_EQ(healthGlErrors(), 0);

    gl.glEnable(0x7FFF);  // no such capability: GL_INVALID_ENUM
    gl.glBindTexture(GL_TEXTURE_2D, 123456);  // a name never generated: GL_INVALID_OPERATION
    EXPECT_EQ(healthGlErrors(), 2);

    std::ifstream file(path);
    std::string line;
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_EQ(line.rfind("health wall=", 0), 0u) << line;
    EXPECT_NE(line.find(" gl_errors=0 "), std::string::npos) << line;
    EXPECT_NE(line.find(" own_heap_kb="), std::string::npos) << line;
    gl.glDisable(0x92E0);  // the debug output, for the tests after this one
    unsetenv("MIREWING_HEALTH_LOG");
    unlink(path.c_str());
}
