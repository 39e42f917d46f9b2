// The answers without a flight. The usage text is German and as short as a terminal screen
// allows: what a new user needs to start, fly and find the files; everything else is in the README.
#include "app/help_text.h"
#include "app/launch_options.h"
#include "base/text_builder.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/install.h"
#include "platform/system.h"

// Answers the runs that end without a flight: answersWithoutFlight tells from the parsed options
// whether this is one, and answerWithoutFlight then collects the help, the version line or the
// installer's report in one buffer, shows it and gives the exit code. The usage text stops at its
// heading for the files, because appendHelpText adds the lines that depend on the user's folders.
// The messages at the end are plain constants for a caller that could not open a window. Texts are
// UTF-8 in hex escapes, and a literal is split where the next letter is itself a hex digit: in
// "\xBC" "ber" the b would otherwise join the escape.
static const char* const kUsage =
    "Quorvane Mirewing \xE2\x80\x93 ein endloser Flug \xC3\xBC" "ber eine erzeugte Flusslandschaft\n"
    "\n"
    "Aufruf: mirewing [Optionen]\n"
    "\n"
    "Anzeige:\n"
    "  (ohne Option)       Vollbild auf dem Monitor des Vordergrundfensters\n"
    "  --windowed          gew\xC3\xB6hnliches Fenster (Lage wird gespeichert)\n"
    "  --hidden            ohne Fenster (braucht keine Anzeige), mit --duration S\n"
    "  --fps N             h\xC3\xB6" "chstens N Bilder/s (5 bis 1000; 0: wie die Anzeige)\n"
    "  --wallpaper         (Wayland) als Hintergrundbild auf jedem Monitor, ohne Ton\n"
    "  --x11               (Linux) X11-Fenster auch in einer Wayland-Sitzung\n"
    "  /s  /p FENSTER  /c  Bildschirmschoner, Vorschau, Einstellungen (mirewing.scr)\n"
    "  --monitors black|panorama [--bezel MM]   andere Monitore schwarz, oder ein Bild\n"
    "                      \xC3\xBC" "ber alle (mit MM Millimetern Rahmen dazwischen)\n"
    "  --install           (Windows) als Bildschirmschoner dieses Benutzers einrichten\n"
    "  --uninstall         (Windows) das zur\xC3\xBC" "cknehmen, der vorige Schoner gilt wieder\n"
    "\n"
    "Flug:\n"
    "  --seed N            Startwert der Welt (0 bis 4294967295)\n"
    "  --time H            Tageszeit zu Beginn in Stunden (0 bis 24)\n"
    "  --ort CODE          an einem Ortscode beginnen (XXXXX-XXXXX-XXXXX-XXXXX)\n"
    "  --speed F           Geschwindigkeit 0.3 bis 2.0 (1 = normal)\n"
    "  --calm              ruhiger Flug: sanfter steigen und kurven, ohne Unsch\xC3\xA4rfe\n"
    "  --quality auto|0-4  Qualit\xC3\xA4tsstufe (0 Minimal bis 4 Ultra)\n"
    "  --scale F           Bildgr\xC3\xB6\xC3\x9F" "e relativ zur Stufe (0.01 bis 4)\n"
    "  --nomusic, --music, --volume P   Musik aus, an, Lautst\xC3\xA4rke in Prozent\n"
    "  --clock, --clean    Uhr zeigen; Logo und Uhr weglassen\n"
    "  --stats             schreibt stats.log\n"
    "  --duration S        endet nach S Sekunden Flug\n"
    "  --sync              im Gleichtakt mit der Uhr (UTC): gleicher Startwert, gleicher Ort\n"
    "                      auf jedem Rechner; --shot dazu nimmt --at als Sekunden seit 1970\n"
    "\n"
    "Ohne Fenster:\n"
    "  --shot DATEI{0}.jpg --at 5,60 --res 1920x1080   Standbilder\n"
    "  --record TON.wav --res 1280x720                 Rohbilder auf die Standardausgabe\n"
    "  --bench N           N Bilder messen\n"
    "\n"
    "Tasten: Esc (oder rechte Maustaste) beendet. Die Maus \xC3\xBC" "bernimmt die Steuerung,\n"
    "  A gibt sie dem Autopiloten zur\xC3\xBC" "ck, linke Taste beschleunigt, Mausrad \xC3\xA4ndert\n"
    "  das Tempo. P oder F12 Foto, F oder V Fotos ansehen, Strg+C kopiert den Ortscode,\n"
    "  Strg+V springt zu einem kopierten Ortscode, L Logo, U Uhr, M Ton aus,\n"
    "  Ziffern stellen die Stunde (1 dann 7 = 17 Uhr), Ziffernblock +/- eine Stunde.\n"
    "\n"
    "Dateien:\n";

// Must follow straight on from kUsage, which ends with the heading "Dateien:". The blanks in each
// line put the folder in the same column, so a longer file name needs fewer of them.
void appendHelpText(TextBuf* b, const char* settingsPath, const char* cachePath)
{
    appendText(b, kUsage);
    appendText(b, "  settings.ini, stats.log   ");
    appendText(b, settingsPath);
    appendText(b, "\n  shaders.bin               ");
    appendText(b, cachePath);
    appendText(b, "\n  Fotos                     Bilder-Ordner, Unterordner Mirewing\n");
    appendText(b, "\nBraucht OpenGL 4.6. --version zeigt Version und Build.\n");
}

// The build date is put together by hand as year-month-day with leading zeros, so that 7 March
// 2026 reads 2026-03-07.
void appendVersionText(TextBuf* b)
{
    appendText(b, "Quorvane Mirewing " MIREWING_VERSION " (");
    appendText(b, platformName());
    DateTime built;
    // Without a file time the build part is left out and the line still closes properly, as in
    // "(Windows x64)".
    if (programFileTime(&built)) {
        appendText(b, ", Build ");
        appendInt(b, built.year, 4);
        appendChar(b, '-');
        if (built.month < 10) appendChar(b, '0');
        appendInt(b, built.month, 0);
        appendChar(b, '-');
        if (built.day < 10) appendChar(b, '0');
        appendInt(b, built.day, 0);
    }
    appendText(b, ")\n");
}

// Ask this before answerWithoutFlight: that function takes whatever is neither help nor version
// for an installer request, so without one of these four flags it would run the uninstall path. A
// new flag here needs its own branch there.
bool answersWithoutFlight(const LaunchOptions& o) { return o.help || o.version || o.install || o.uninstall; }

// One answer per run, in the order help, version, installer: "--version --help" shows the help
// alone.
int32_t answerWithoutFlight(const LaunchOptions& o)
{
    // Has to hold kUsage and both folder paths together; a longer usage text may need more room
    // here.
    static char storage[6000];
    TextBuf b = textBuf(storage, sizeof storage);
    int32_t code = 0;
    if (o.help) {
        char settings[PATH_MAX_BYTES], cache[PATH_MAX_BYTES];
        settingsFolder(settings, sizeof settings);
        cacheFolder(cache, sizeof cache);
        appendHelpText(&b, settings, cache);
    } else if (o.version) {
        appendVersionText(&b);
    } else {
        // o.install gives the direction, so with both options on the command line the program is
        // installed. The result becomes the exit code, while help and version leave it at 0.
        code = installForUser(o.install, &b);
    }
    showRequestedText("Quorvane Mirewing", storage);
    return code;
}

// Names both display systems in one text, since either may be the missing one, and ends with two
// commands that work without a display.
const char* noDisplayMessage()
{
    return "Keine Anzeige gefunden (DISPLAY ist nicht gesetzt, oder der X-Server antwortet nicht; "
           "in einer Wayland-Sitzung WAYLAND_DISPLAY). "
           "Ohne Anzeige fliegt mirewing --hidden --duration 30, und mirewing --shot bild{0}.jpg --at 5,60 "
           "speichert Standbilder.";
}

// Covers three causes at once: no Wayland variable, a compositor that does not answer, and a run
// that was told to use X11.
const char* noWallpaperSessionMessage()
{
    return "Als Hintergrundbild (--wallpaper) l\xC3\xA4uft mirewing nur in einer Wayland-Sitzung "
           "(WAYLAND_DISPLAY ist nicht gesetzt, der Compositor antwortet nicht, oder --x11 ist gew\xC3\xA4hlt).";
}

const char* noLayerShellMessage()
{
    return "Dieser Wayland-Compositor l\xC3\xA4sst keine Programme den Hintergrund zeichnen (ihm fehlt das "
           "Protokoll wlr-layer-shell): --wallpaper geht etwa unter Sway, Hyprland oder KDE Plasma.";
}
