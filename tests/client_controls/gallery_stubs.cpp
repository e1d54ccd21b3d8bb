/*
 * Gives the gallery five fillers that return without adding a shot.
 */
#include "gallery.h"
void AddGalleryLists(Gallery&) {}
void AddGalleryPictures(Gallery&) {}
void AddGallerySheets(Gallery&) {}
void AddGalleryTabs(Gallery&) {}
void AddGalleryButtons(Gallery&) {}
