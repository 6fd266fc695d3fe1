// Images: pixels, PNG in and out, and the bundle lookup by name with resolution variants.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/uikit/Application.h>
#include <tirel/platform/uikit/Image.h>
#include "tests/support/TestPlatform.h"

namespace {

using namespace tirel::platform;
using tirel::testing::currentPlatform;

// A 2 x 1 PNG without alpha channel (colour type 2): red, blue.
const std::vector<uint8_t> kRgbPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0x00, 0x04, 0xff, 0x01, 0x07, 0x00, 0x01, 0xff,
    0xe2, 0x23, 0x9e, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// The label goes into each message because one test calls this several times. A missing pixel
// stops here, before the optional is read. That ASSERT returns from this helper only, so the
// calling test carries on. The tolerance of 0.01 is a little over two steps of an 8-bit channel
// (1/255 is about 0.004).
void expectColor(std::optional<Color> actual, Color expected, const std::string& what) {
    ASSERT_TRUE(actual) << what;
    EXPECT_NEAR(actual->red, expected.red, 0.01) << what;
    EXPECT_NEAR(actual->green, expected.green, 0.01) << what;
    EXPECT_NEAR(actual->blue, expected.blue, 0.01) << what;
    EXPECT_NEAR(actual->alpha, expected.alpha, 0.01) << what;
}

TEST(ImagePng, RoundTripKeepsPixelsAndTakesTheScaleGiven) {
    // Opaque red, half-transparent green (premultiplied), transparent, opaque white.
    auto image = Image::fromPixels(2, 2, 2.0, {0xffff0000, 0x80008000, 0x00000000, 0xffffffff});
    ASSERT_TRUE(image);
    // Two pixels at scale 2 make one point each way.
    EXPECT_EQ(image->size(), (Size{1, 1}));
    auto png = image->pngData();
    ASSERT_TRUE(png);
    EXPECT_EQ(std::vector<uint8_t>(png->begin(), png->begin() + 4), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));

    // A scale other than the 2 the image was made with shows that the result takes it from the
    // argument.
    auto back = Image::fromPNG(*png, 3);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixels(), image->pixels());
    EXPECT_EQ(back->scale(), 3);
    // The second word, 0x80008000, stores alpha 128 and green 128. Dividing the alpha back out
    // gives green 128/128 = 1, while alpha stays 128/255.
    expectColor(back->pixelAt(1, 0), {0, 1, 0, 128 / 255.0}, "unpremultiplied");
    // Valid columns are 0 and 1, so x = 2 is just past the edge. Both this and a negative row must
    // give an empty optional.
    EXPECT_FALSE(back->pixelAt(2, 0));
    EXPECT_FALSE(back->pixelAt(0, -1));
}

// Every alpha with colour values from none to full coverage, flat runs and rows that repeat:
// the encoder's return to straight alpha must round so that decoding restores each word.
TEST(ImagePng, EveryPremultipliedPixelSurvivesTheRoundTrip) {
    // The width is 256 so that the column number is itself the alpha, 0 to 255.
    constexpr int kWidth = 256, kHeight = 600;  // tall enough to be deflated in strips
    std::vector<uint32_t> pixels;
    for (int row = 0; row < kHeight; ++row) {
        for (uint32_t alpha = 0; alpha < kWidth; ++alpha) {
            const uint32_t step = (row % 6) * alpha / 5;  // 0, a/5, ..., a: all at most alpha
            // No channel may exceed alpha in a premultiplied word. Red and green add up to alpha,
            // and the modulus alpha + 1 keeps blue within 0 to alpha without dividing by zero at
            // alpha 0. For alpha 200 in row 2, step is 80, so red is 80, green 120 and blue 602 %
            // 201 = 200.
            const uint32_t red = step, green = alpha - step, blue = (alpha * 3 + row) % (alpha + 1);
            pixels.push_back(alpha << 24 | red << 16 | green << 8 | blue);
        }
    }
    const auto image = Image::fromPixels(kWidth, kHeight, 2, pixels);
    ASSERT_TRUE(image);
    const auto png = image->pngData();
    ASSERT_TRUE(png);
    const auto back = Image::fromPNG(*png, 2);
    ASSERT_TRUE(back);
    // The dimensions are checked first because the loop below indexes the decoded pixels by the
    // original's count.
    ASSERT_EQ(back->pixelWidth(), kWidth);
    ASSERT_EQ(back->pixelHeight(), kHeight);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(back->pixels()[i], pixels[i]) << "pixel " << i % kWidth << "," << i / kWidth;
}

// A picture without any transparency, as screens are, goes out without an alpha channel and
// comes back the same: small, and noise tall enough for strips whose deflated output outgrows
// the room it starts with many times over.
TEST(ImagePng, AnOpaquePictureSurvivesTheRoundTrip) {
    for (const auto& [width, height] : {std::pair{64, 16}, std::pair{320, 700}}) {
        std::vector<uint32_t> pixels;
        // The product wraps at 32 bits and the shift leaves 24, so the noise fills the colour
        // channels and never touches the alpha of 0xff. For i = 1 the word is 0xff9e3779.
        for (uint32_t i = 0; i < static_cast<uint32_t>(width * height); ++i)
            pixels.push_back(0xff000000 | (i * 2654435761u >> 8));
        const auto image = Image::fromPixels(width, height, 1, pixels);
        ASSERT_TRUE(image);
        const auto png = image->pngData();
        ASSERT_TRUE(png);
        const auto back = Image::fromPNG(*png);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->pixels(), pixels) << width << " x " << height;
    }
}

TEST(ImagePng, APngWithoutAlphaIsOpaque) {
    auto image = Image::fromPNG(kRgbPng);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 2);
    EXPECT_EQ(image->pixelHeight(), 1);
    expectColor(image->pixelAt(0, 0), {1, 0, 0, 1}, "red");
    expectColor(image->pixelAt(1, 0), {0, 0, 1, 1}, "blue");
}

TEST(ImagePng, BadInputGivesNothing) {
    // The first 40 bytes still hold the whole PNG signature, so checking that alone would not
    // reject this input.
    std::vector<uint8_t> truncated(kRgbPng.begin(), kRgbPng.begin() + 40);
    std::vector<uint8_t> corrupt = kRgbPng;
    corrupt[45] ^= 0xff;  // inside the compressed data
    for (const auto& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>{'n', 'o', 'p', 'e'}, truncated, corrupt}) {
        EXPECT_FALSE(Image::fromPNG(bytes)) << bytes.size() << " bytes";
    }
    // The bytes are valid here, so only the zero scale can be the reason for refusal.
    EXPECT_FALSE(Image::fromPNG(kRgbPng, 0));
    // Three words cannot fill four pixels. The next two cases have matching counts but an empty
    // area and a negative scale.
    EXPECT_FALSE(Image::fromPixels(2, 2, 1, {0, 0, 0}));
    EXPECT_FALSE(Image::fromPixels(0, 0, 1, {}));
    EXPECT_FALSE(Image::fromPixels(1, 1, -1, {0}));
}

// A bundle of PNG resources that counts the lookups.
class CountingBundle : public Bundle {
public:
    std::map<std::string, std::vector<uint8_t>> files;
    // Mutable because resource() is const yet has to record each path, misses included, in the
    // order asked.
    mutable std::vector<std::string> asked;
    std::optional<std::string> infoString(const std::string&) const override { return std::nullopt; }
    std::optional<std::vector<uint8_t>> resource(const std::string& path) const override {
        asked.push_back(path);
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
};

// One row of opaque black whose width tells the tests which file was decoded. The width must be at
// least 1, since fromPixels returns nothing for an empty image and the result is dereferenced
// unchecked.
std::vector<uint8_t> pngOfWidth(int width) {
    return *Image::fromPixels(width, 1, 1, std::vector<uint32_t>(width, 0xff000000))->pngData();
}

struct NamedImages : ::testing::Test {
    std::shared_ptr<CountingBundle> bundle = std::make_shared<CountingBundle>();
    void SetUp() override { useBundle(bundle); }
    // The pointer is taken by value, so a test keeps its own reference and can still read `asked`.
    // The lambda moves from it and so can hand it over only once.
    static void useBundle(std::shared_ptr<Bundle> b) {
        tirel::testing::replaceServices([&](Platform::Services& services) { services.bundle = std::move(b); });
    }
    void setScreenScale(std::optional<double> scale) { currentPlatform().application().mainScreen().setScale(scale); }
};

TEST_F(NamedImages, PicksTheScreensVariantFirstThenTheLargest) {
    struct Case {
        std::optional<double> screenScale;
        std::vector<int> variants;  // which files exist: 1, 2, 3
        int expectedScale;          // 0: nothing
    };
    // With the screen at 2 and only variants 1 and 3 present, the exact match is missing and the
    // largest, 3, wins. A screen without a scale picks variant 1 even though 2 exists.
    const std::vector<Case> cases = {
        {2.0, {1, 2, 3}, 2}, {3.0, {1, 2, 3}, 3}, {1.0, {1, 2, 3}, 1}, {std::nullopt, {1, 2}, 1},
        {2.0, {1, 3}, 3},    {1.0, {2}, 2},       {3.0, {1}, 1},       {2.0, {}, 0},
    };
    for (const auto& c : cases) {
        // Found images are cached per bundle, so each case needs a new one; otherwise the same
        // name could return an earlier case's picture.
        auto fresh = std::make_shared<CountingBundle>();
        for (int v : c.variants) {
            // Variant 1 has no suffix. Each file is ten pixels wide per unit of scale, so variant
            // 3 is 30 pixels wide and every variant measures 10 points.
            fresh->files[v == 1 ? "ZobrelSDK.bundle/bar.png" : "ZobrelSDK.bundle/bar@" + std::to_string(v) + "x.png"] =
                pngOfWidth(v * 10);
        }
        useBundle(fresh);
        setScreenScale(c.screenScale);
        auto image = Image::named("ZobrelSDK.bundle/bar");
        if (c.expectedScale == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image) << "expected @" << c.expectedScale;
        EXPECT_EQ(image->scale(), c.expectedScale);
        EXPECT_EQ(image->pixelWidth(), c.expectedScale * 10) << "the file of that variant";
        EXPECT_EQ(image->size().width, 10);
    }
}

TEST_F(NamedImages, FoundImagesAreCachedPerBundle) {
    bundle->files["bar@2x.png"] = pngOfWidth(4);
    ASSERT_TRUE(Image::named("bar"));
    ASSERT_TRUE(Image::named("bar.png"));
    // Both spellings must share one cache entry, so the second call adds no lookup. No scale is
    // set in this test, so expecting the @2x file first relies on the main screen standing at 2.
    EXPECT_EQ(bundle->asked, std::vector<std::string>{"bar@2x.png"});

    // Another bundle with other pictures under the same name.
    auto other = std::make_shared<CountingBundle>();
    other->files["bar.png"] = pngOfWidth(7);
    useBundle(other);
    auto image = Image::named("bar");
    ASSERT_TRUE(image);
    // A width of 4 here would mean the first bundle's cached picture was returned.
    EXPECT_EQ(image->pixelWidth(), 7);
}

TEST_F(NamedImages, AVariantThatDoesNotDecodeIsPassedOver) {
    // The file exists but is not a PNG, so the search has to go on to the plain file after
    // decoding fails, not just after a missing path.
    bundle->files["bar@2x.png"] = {'n', 'o', 't', ' ', 'p', 'n', 'g'};
    bundle->files["bar.png"] = pngOfWidth(3);
    auto image = Image::named("bar");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 1);
    EXPECT_FALSE(Image::named(""));
    // Nothing is left of this name once its extension is taken off, so it is treated like the
    // empty one.
    EXPECT_FALSE(Image::named(".png"));
}

}  // namespace
