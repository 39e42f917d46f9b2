// mirewing-logo: draws the Mirewing mark (three swept feathers of a wing over a river bend, with
// the name beneath) and writes it as the run-length table the renderer decodes, plus a preview.
//
//   mirewing-logo TABLE.cpp [PREVIEW.ppm]
//
// The picture is 303 x 279 pixels in two colours, white and the river blue, each pixel with its
// own opacity in 128 steps. Shapes are signed distance fields in pixels; a pixel's coverage is
// taken from the distance at its centre (one pixel of soft edge), and the shapes are painted back
// to front. The preview shows the mark over a dark forest green and over a bright sky, twice
// enlarged.
//
// The table is a run of pairs (count, value): count pixels of white, or of blue when bit 7 of the
// value is set, with opacity (value AND 127) / 127. Fully transparent pixels are stored as blue,
// so that filtering at the edges never pulls white into the blue rim.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <vector>

namespace {

const int kW = 303, kH = 279;
const double kBlue[3] = {74.0 / 255.0, 143.0 / 255.0, 231.0 / 255.0};
const double kWhite[3] = {1.0, 1.0, 1.0};

struct P {
    double x, y;
};

P lerp(P a, P b, double t) { return P{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

P bezier(P a, P b, P c, P d, double t)
{
    P ab = lerp(a, b, t), bc = lerp(b, c, t), cd = lerp(c, d, t);
    return lerp(lerp(ab, bc, t), lerp(bc, cd, t), t);
}

// Distance from p to the segment ab, and where along it the nearest point lies (0..1).
double segmentDistance(P p, P a, P b, double* along)
{
    double vx = b.x - a.x, vy = b.y - a.y;
    double l2 = vx * vx + vy * vy;
    double t = l2 > 0.0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / l2 : 0.0;
    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
    *along = t;
    double dx = p.x - (a.x + vx * t), dy = p.y - (a.y + vy * t);
    return sqrt(dx * dx + dy * dy);
}

// A stroke along a cubic curve whose half width goes from w0 near the start to w1 at the end
// (shaped by the exponent: above 1 keeps it wide for longer), as a signed distance. The first
// fifth of it widens from the share `start` of w0 to the whole, which rounds off a feather's quill.
struct Stroke {
    P a, b, c, d;
    double w0, w1, shape, start;
};

double strokeDistance(const Stroke& s, P p)
{
    const int n = 96;
    double best = 1e9;
    P prev = s.a;
    for (int i = 1; i <= n; ++i) {
        P cur = bezier(s.a, s.b, s.c, s.d, (double)i / n);
        double along = 0.0;
        double d = segmentDistance(p, prev, cur, &along);
        double t = ((double)(i - 1) + along) / n;
        double rise = t < 0.2 ? s.start + (1.0 - s.start) * sin(t / 0.2 * 1.5707963) : 1.0;
        double w = s.w1 + (s.w0 - s.w1) * rise * pow(1.0 - t, 1.0 / s.shape);
        if (d - w < best) best = d - w;
        prev = cur;
    }
    return best;
}

// A straight or bent bar of the lettering: a polyline of constant half width.
double polylineDistance(const P* points, int count, double halfWidth, P p)
{
    double best = 1e9;
    for (int i = 0; i + 1 < count; ++i) {
        double along = 0.0;
        double d = segmentDistance(p, points[i], points[i + 1], &along);
        if (d < best) best = d;
    }
    return best - halfWidth;
}

// The colour layers of one pixel, painted back to front with the usual "over".
struct Pixel {
    double rgb[3];
    double alpha;
};

void paint(Pixel* px, const double colour[3], double coverage)
{
    if (coverage <= 0.0) return;
    double a = coverage + px->alpha * (1.0 - coverage);
    for (int c = 0; c < 3; ++c)
        px->rgb[c] = (colour[c] * coverage + px->rgb[c] * px->alpha * (1.0 - coverage)) / a;
    px->alpha = a;
}

double coverage(double distance)
{
    double c = 0.5 - distance;
    return c < 0.0 ? 0.0 : c > 1.0 ? 1.0 : c;
}

// The wing: three feathers from a shared root at the left, sweeping up to the right. The longest
// lies behind; each shorter one is painted over it with a blue rim that parts the two.
const Stroke kFeathers[3] = {
    {{52, 150}, {110, 70}, {200, 40}, {292, 14}, 20.0, 0.6, 1.4, 0.7},
    {{62, 158}, {120, 104}, {200, 80}, {270, 66}, 18.0, 0.6, 1.4, 0.7},
    {{74, 166}, {130, 136}, {190, 120}, {246, 116}, 16.0, 0.6, 1.4, 0.7},
};
const double kRim = 4.5;  // pixels of blue around each feather

// The river: a bend from the lower left that swings under the wing and turns away into the
// distance on the right, narrowing as it goes.
const Stroke kRiver = {{4, 196}, {110, 200}, {70, 236}, {170, 222}, 18.0, 11.0, 1.0, 1.0};
const Stroke kRiverFar = {{170, 222}, {240, 212}, {236, 186}, {298, 182}, 11.0, 2.5, 1.0, 1.0};

// "MIREWING" in bars, 26 pixels high, along the bottom; letters of their own widths.
double letteringDistance(P p)
{
    const double top = 246, bottom = 272, half = 2.7, gap = 12.0;
    const double widths[8] = {30, 5, 24, 22, 34, 5, 25, 26};
    double total = 7 * gap;
    for (double w : widths) total += w;
    double x0 = (kW - total) * 0.5;
    double best = 1e9;
    for (int letter = 0; letter < 8; ++letter) {
        double x1 = x0 + widths[letter], xm = (x0 + x1) * 0.5, ym = (top + bottom) * 0.5;
        P q[6];
        double d = 1e9;
        auto bar = [&](int n) { d = fmin(d, polylineDistance(q, n, half, p)); };
        switch (letter) {
        case 0:  // M
            q[0] = {x0, bottom}, q[1] = {x0, top}, q[2] = {xm, ym + 3}, q[3] = {x1, top}, q[4] = {x1, bottom};
            bar(5);
            break;
        case 1:  // I
        case 5:
            q[0] = {xm, top}, q[1] = {xm, bottom};
            bar(2);
            break;
        case 2:  // R
            q[0] = {x0, bottom}, q[1] = {x0, top}, q[2] = {x1 - 5, top}, q[3] = {x1, top + 5},
            q[4] = {x1 - 5, ym}, q[5] = {x0, ym};
            bar(6);
            q[0] = {xm, ym}, q[1] = {x1, bottom};
            bar(2);
            break;
        case 3:  // E
            q[0] = {x1, top}, q[1] = {x0, top}, q[2] = {x0, bottom}, q[3] = {x1, bottom};
            bar(4);
            q[0] = {x0, ym}, q[1] = {x1 - 4, ym};
            bar(2);
            break;
        case 4:  // W
            q[0] = {x0, top}, q[1] = {x0 + 8, bottom}, q[2] = {xm, top + 7}, q[3] = {x1 - 8, bottom}, q[4] = {x1, top};
            bar(5);
            break;
        case 6:  // N
            q[0] = {x0, bottom}, q[1] = {x0, top}, q[2] = {x1, bottom}, q[3] = {x1, top};
            bar(4);
            break;
        case 7:  // G
            q[0] = {x1, top + 4}, q[1] = {x1 - 4, top}, q[2] = {x0 + 5, top}, q[3] = {x0, top + 5},
            q[4] = {x0, bottom - 5}, q[5] = {x0 + 5, bottom};
            bar(6);
            q[0] = {x0 + 5, bottom}, q[1] = {x1, bottom}, q[2] = {x1, ym + 1}, q[3] = {xm + 2, ym + 1};
            bar(4);
            break;
        }
        best = fmin(best, d);
        x0 = x1 + gap;
    }
    return best;
}

Pixel drawPixel(int x, int y)
{
    P p = {x + 0.5, y + 0.5};
    Pixel px = {{kBlue[0], kBlue[1], kBlue[2]}, 0.0};
    double river = fmin(strokeDistance(kRiver, p), strokeDistance(kRiverFar, p));
    paint(&px, kBlue, coverage(river));
    for (const Stroke& f : kFeathers) {
        double d = strokeDistance(f, p);
        paint(&px, kBlue, coverage(d - kRim));
        paint(&px, kWhite, coverage(d));
    }
    double letters = letteringDistance(p);
    paint(&px, kBlue, coverage(letters - 3.0));
    paint(&px, kWhite, coverage(letters));
    return px;
}

// The stored value of a pixel: the nearer of the two colours, and the opacity in 128 steps.
uint8_t pixelValue(const Pixel& px)
{
    double t = 0.0, n = 0.0;
    for (int c = 0; c < 3; ++c) {
        t += (px.rgb[c] - kBlue[c]) * (kWhite[c] - kBlue[c]);
        n += (kWhite[c] - kBlue[c]) * (kWhite[c] - kBlue[c]);
    }
    int alpha = (int)lround(px.alpha * 127.0);
    bool white = alpha > 0 && t / n > 0.5;
    return (uint8_t)((white ? 0 : 0x80) | alpha);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: mirewing-logo TABLE.cpp [PREVIEW.ppm]\n");
        return 2;
    }
    std::vector<uint8_t> values((size_t)kW * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) values[(size_t)y * kW + x] = pixelValue(drawPixel(x, y));

    std::vector<uint8_t> runs;
    for (size_t i = 0; i < values.size();) {
        size_t n = 1;
        while (i + n < values.size() && n < 255 && values[i + n] == values[i]) ++n;
        runs.push_back((uint8_t)n);
        runs.push_back(values[i]);
        i += n;
    }

    FILE* f = fopen(argv[1], "wb");
    if (!f) {
        fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    fprintf(f, "// The Mirewing mark as run-length pairs (count, value), made by tools/logo_drawing.cpp:\n"
               "// change the drawing there and run it again rather than editing these numbers.\n"
               "#include \"renderer/logo_image.h\"\n\n"
               "const int32_t kLogoRunPairs = %d;\n\n"
               "const uint8_t kLogoRuns[] = {\n",
            (int)(runs.size() / 2));
    for (size_t i = 0; i < runs.size(); i += 2) {
        if (i % 16 == 0) fprintf(f, "   ");
        fprintf(f, " %d,%d,", runs[i], runs[i + 1]);
        if (i % 16 == 14 || i + 2 == runs.size()) fprintf(f, "\n");
    }
    fprintf(f, "};\n");
    fclose(f);
    printf("%s: %d pairs for %d pixels\n", argv[1], (int)(runs.size() / 2), kW * kH);

    if (argc > 2) {
        // Over forest green on the left and a bright sky on the right, each pixel doubled.
        const double grounds[2][3] = {{0.08, 0.16, 0.07}, {0.80, 0.87, 0.95}};
        FILE* p = fopen(argv[2], "wb");
        if (!p) return 1;
        fprintf(p, "P6\n%d %d\n255\n", 4 * kW, 2 * kH);
        for (int y = 0; y < 2 * kH; ++y)
            for (int x = 0; x < 4 * kW; ++x) {
                uint8_t v = values[(size_t)(y / 2) * kW + (x / 2) % kW];
                const double* colour = v & 0x80 ? kBlue : kWhite;
                double a = (v & 127) / 127.0;
                const double* g = grounds[x < 2 * kW ? 0 : 1];
                for (int c = 0; c < 3; ++c) fputc((int)lround(255.0 * (colour[c] * a + g[c] * (1.0 - a))), p);
            }
        fclose(p);
    }
    return 0;
}
