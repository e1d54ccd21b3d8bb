// Pieces of the controls gallery: each part grabs its controls in their
// states and adds the pictures under a caption.
#pragma once

#include <QImage>
#include <QString>

#include <string>
#include <vector>

class QWidget;

struct GalleryShot {
    std::string caption;
    QImage image;
};

struct GalleryRow {
    QString title;
    std::vector<GalleryShot> shots;
};

class Gallery {
public:
    // Starts a row of pictures under a title.
    void Row(const QString& title);
    // Adds a picture (and keeps it in shots for the checks).
    void Add(const std::string& caption, const QImage& image);
    // Grabs a widget as it is now.
    void Grab(const std::string& caption, QWidget* w);
    QImage Compose() const;

    std::vector<GalleryShot> shots;

private:
    std::vector<GalleryRow> m_rows;
};

void AddGalleryMenus(Gallery& g);
void AddGalleryLists(Gallery& g);
void AddGalleryPictures(Gallery& g);
void AddGallerySheets(Gallery& g);
void AddGalleryTabs(Gallery& g);
void AddGalleryButtons(Gallery& g);
