#pragma once

#include <QMetaType>
#include <QString>
#include <memory>
#include <vector>

// One amount for one account: what an account pays for a person's enrolments, or what an
// instructor is paid, with the text that explains it.
class TCuotaInscripcion
{
public:
    TCuotaInscripcion(int Cuenta, const QString &Motivo, double Monto)
        : FMonto(Monto), FMotivo(Motivo), FCuenta(Cuenta)
    {}
    double Monto() const { return FMonto; }
    QString Motivo() const { return FMotivo; }
    int Cuenta() const { return FCuenta; }
    void setMonto(double Value) { FMonto = Value; }
    void setMotivo(const QString &Value) { FMotivo = Value; }

private:
    double FMonto;
    QString FMotivo;
    int FCuenta;
};

// The amounts the enrolments give, one item per account; the list owns its items.
class TCuotasInscripcion
{
public:
    void Add(int Cuenta, const QString &Motivo, double Monto)
    {
        FItems.push_back(std::make_unique<TCuotaInscripcion>(Cuenta, Motivo, Monto));
    }
    void Clear() { FItems.clear(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    TCuotaInscripcion *operator[](int Index) const { return FItems.at(Index).get(); }

private:
    std::vector<std::unique_ptr<TCuotaInscripcion>> FItems;
};

Q_DECLARE_METATYPE(TCuotasInscripcion *)
