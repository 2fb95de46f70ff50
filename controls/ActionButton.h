#pragma once

#include <QImage>
#include <QString>

// One picture button of an ActionBar: its faces, name, alignment and state.
class ActionButton
{
public:
    // Stores the faces; the width comes from the normal face. A null normal face raises
    // NilObjectException (after the three are stored).
    void SetPicture(const QImage &normal, const QImage &down, const QImage &over = {});
    const QImage &GetPictureNormal() const { return pPictureNormal; }
    const QImage &GetPictureDown() const { return pPictureDown; }
    const QImage &GetPictureOver() const { return pPictureOver; }

    // Width in points: the face's pixel width divided by the scale the bar painted at.
    int GetWidth() const;
    int Left() const { return pLeft; }
    void Left(int value) { pLeft = value; }

    // Builds the normal and down faces from the bar artwork with the icon centred on them.
    void CreateStandardButtonWithImage(const QImage &icon, int width);

    bool VALUE() const { return mVALUE; }
    void VALUE(bool value) { mVALUE = value; }

    int Align = 0; // 0: from the bar's left edge; other: from its right edge
    int pWidth = 0;
    QString Identifier;
    bool Toggle = false;
    QString helptag;
    float scaleFactor = 0;

protected:
    QImage pPictureOver;
    QImage pPictureNormal;

private:
    QImage pPictureDown;
    int pLeft = 0;
    bool mVALUE = false;
};
