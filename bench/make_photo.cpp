// Writes a 350 x 343 JPEG for the bare window where the program's photograph is missing.
#include <QColor>
#include <QImage>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    QImage image(350, 343, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, QColor(x * 255 / 350, y * 255 / 343, 128));
    return image.save(QString::fromLocal8Bit(argv[1]), "JPEG", 90) ? 0 : 1;
}
