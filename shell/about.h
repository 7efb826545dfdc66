// Help > About: the product name, company, version, copyright and a link to
// the maker's home page.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    // The maker's home page behind the company link.
    static constexpr const char* HomePage = "https://www.morvane.com/vexi-image/";

    QLabel* Image1 = nullptr;
    QLabel* ProductName = nullptr;
    QLabel* CompanyName = nullptr;
    QLabel* Version = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Copyright = nullptr;
    QLabel* OvcURL3 = nullptr;
    QPushButton* OKButton = nullptr;

    explicit TAboutBox(QWidget* owner = nullptr);

    void OKButtonClick();

private:
    void FormCreate();
};

// Help > About: shows the box modally.
void ShowAboutBox();
