// Packs the application icon's PNG files into one Windows icon file, each size as a
// PNG-compressed 32-bit image (the icon group of the Windows executable):
//   selvaro_make_icon <images folder>
// reads app-icon-16.png ... app-icon-128.png and app-icon.png (256) and writes app-icon.ico.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Image {
    int size;
    std::vector<char> png;
};

void put16(std::vector<char> &out, std::uint16_t value)
{
    out.push_back(char(value & 0xff));
    out.push_back(char(value >> 8));
}

void put32(std::vector<char> &out, std::uint32_t value)
{
    put16(out, std::uint16_t(value & 0xffff));
    put16(out, std::uint16_t(value >> 16));
}

bool readFile(const std::string &path, std::vector<char> &bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return bytes.size() > 8 && std::string(bytes.data() + 1, 3) == "PNG";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: selvaro_make_icon <images folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<Image> images;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string name =
            size == 256 ? "app-icon.png" : "app-icon-" + std::to_string(size) + ".png";
        Image image{size, {}};
        if (!readFile(folder + "/" + name, image.png)) {
            std::fprintf(stderr, "selvaro_make_icon: %s/%s is no PNG file\n", folder.c_str(),
                         name.c_str());
            return 1;
        }
        images.push_back(std::move(image));
    }

    // The icon directory, one entry per image, then the images one after another.
    std::vector<char> icon;
    put16(icon, 0); // reserved
    put16(icon, 1); // an icon, not a cursor
    put16(icon, std::uint16_t(images.size()));
    std::uint32_t offset = std::uint32_t(6 + 16 * images.size());
    for (const Image &image : images) {
        icon.push_back(char(image.size == 256 ? 0 : image.size)); // 0 stands for 256
        icon.push_back(char(image.size == 256 ? 0 : image.size));
        icon.push_back(0); // no palette
        icon.push_back(0); // reserved
        put16(icon, 1);    // colour planes
        put16(icon, 32);   // bits per pixel
        put32(icon, std::uint32_t(image.png.size()));
        put32(icon, offset);
        offset += std::uint32_t(image.png.size());
    }
    for (const Image &image : images)
        icon.insert(icon.end(), image.png.begin(), image.png.end());

    const std::string out = folder + "/app-icon.ico";
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(icon.data(), std::streamsize(icon.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "selvaro_make_icon: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
