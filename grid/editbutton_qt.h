// The drop and link buttons beside a grid's in-place editor, drawn by the
// program: faces 28422 to 28425 for the "..." drop button (up, down, focus,
// disabled) and 28434, 28435, 28424, 28436 for the link button.
#pragma once

#include <array>

#include "forms/inplace_qt.h"

class QPainter;

// Face ids in the order up, down, focus, disabled.
using EditButtonFaces = std::array<int, 4>;
constexpr EditButtonFaces kDropButtonFaces{28422, 28423, 28424, 28425};
constexpr EditButtonFaces kLinkButtonFaces{28434, 28435, 28424, 28436};

// Draws one face into rect.
void DrawEditButtonFace(QPainter& painter, const QRect& rect, int face);

class CGridEditButton : public CDropButton {
  Q_OBJECT

 public:
  CGridEditButton(int key, const EditButtonFaces& faces, QWidget* parent);
  // The face the button shows now.
  int CurrentFace() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  EditButtonFaces faces_;
};
