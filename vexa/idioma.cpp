#include "vexa/idioma.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <memory>

#include "platform/ini.h"
#include "platform/registry.h"
#include "platform/sys.h"
#include "platform/ui/ui.h"
#include "vexa/catalogo.h"
#include "vexa/programa.h"
#include "vexa/selectores.h"
#include "vexa/textos.h"

namespace ui = plat::ui;

namespace {

constexpr const char* kTituloReiniciar = "Restart";
constexpr const char* kTextoReiniciar = "You must restart your software\nto apply language configuration";
constexpr const char* kTituloError = "Error";
constexpr const char* kSinDefinir = "NO DEF";

// The built-in set, entry by entry.
constexpr std::array<const char*, 378> kRuso = {
    /*   0 */ "Персонализация",
    /*   1 */ "Конфигурация",
    /*   2 */ "Снятие показаний",
    /*   3 */ "Цифровые Выходы",
    /*   4 */ "Аналоговые выходы",
    /*   5 */ "Выходить",
    /*   6 */ "Настройка",
    /*   7 */ "Идентичность",
    /*   8 */ "Тип",
    /*   9 */ "N? Серии",
    /*  10 */ "Оценивать",
    /*  11 */ "Общая загрузка",
    /*  12 */ "Напряжение",
    /*  13 */ "Ток",
    /*  14 */ "Частота",
    /*  15 */ "Энергия",
    /*  16 */ "Протокол",
    /*  17 */ "Порт",
    /*  18 */ "Информация",
    /*  19 */ "Относительно ...",
    /*  20 */ "Вы уверены, что хотите закончить?",
    /*  21 */ "Ошибка",
    /*  22 */ "Ошибка в порту СОМ.",
    /*  23 */ "Ошибка при написании в порту",
    /*  24 */ "Нет ответа",
    /*  25 */ "Ошибка в CRC",
    /*  26 */ "Напряжение CRC",
    /*  27 */ "Нормальное Напряжение",
    /*  28 */ "Высокий лимит",
    /*  29 */ "Низкий лимит",
    /*  30 */ "Процессы",
    /*  31 */ "Число процессов",
    /*  32 */ "Перезагрузка процессов",
    /*  33 */ "Вы уверены что хотите произвести перезагрузку процессов?",
    /*  34 */ "Прочтение процессов",
    /*  35 */ "Загрузка процессов",
    /*  36 */ "Графика",
    /*  37 */ "Начальная дата",
    /*  38 */ "Начальное время",
    /*  39 */ "Финальная дата",
    /*  40 */ "Финальное время",
    /*  41 */ "Длительность",
    /*  42 */ "V Средний",
    /*  43 */ "V Верхний",
    /*  44 */ "Распечатать",
    /*  45 */ "Дата",
    /*  46 */ "Время",
    /*  47 */ "Да",
    /*  48 */ "Нет",
    /*  49 */ "Активная мощность",
    /*  50 */ "Реактивная мощность",
    /*  51 */ "Приблизительная мощность",
    /*  52 */ "Синус",
    /*  53 */ "Косинус",
    /*  54 */ "Тревога",
    /*  55 */ "Тревога",
    /*  56 */ "Выход",
    /*  57 */ "Шкала",
    /*  58 */ "Изменяемый",
    /*  59 */ "Нижний выход",
    /*  60 */ "Верхний выход",
    /*  61 */ "Нижняя изменяемая",
    /*  62 */ "Верхняя изменяемая",
    /*  63 */ "Мануальный контроль",
    /*  64 */ "Общая Активная мощность",
    /*  65 */ "Общая реактивная мощность",
    /*  66 */ "Общая приблизительная мощность",
    /*  67 */ "Общий косинус",
    /*  68 */ "Общий синус",
    /*  69 */ "Предупреждение",
    /*  70 */ "Также следует изменить конфигурацию hardware.",
    /*  71 */ "Виды выходов",
    /*  72 */ "Импульсы",
    /*  73 */ "Цифровые",
    /*  74 */ "Тревоги",
    /*  75 */ "Реле",
    /*  76 */ "Программирование сигналов тревоги",
    /*  77 */ "Стоимость",
    /*  78 */ "Задержка",
    /*  79 */ "Активация",
    /*  80 */ "По максимуму",
    /*  81 */ "По минимуму",
    /*  82 */ "Регистр",
    /*  83 */ "Имя Пользователя",
    /*  84 */ "Компания",
    /*  85 */ "Хотите перезагрузить счетчики?",
    /*  86 */ "Отменить",
    /*  87 */ "Если меняется постоянная энергии, следует перезагрузить счетчики.",
    /*  88 */ "Фаза",
    /*  89 */ "Нетральный",
    /*  90 */ "Определение",
    /*  91 */ "Вид НДС",
    /*  92 */ "Тарифы",
    /*  93 */ "Монета",
    /*  94 */ "Конвертация в ЕВРО",
    /*  95 */ "Введите тип применяемого НДС",
    /*  96 */ "Символ",
    /*  97 */ "Введенные данные не верны",
    /*  98 */ "Монета не определена",
    /*  99 */ "Информация по компании",
    /* 100 */ "Накладная",
    /* 101 */ "Наименование компании",
    /* 102 */ "Адрес",
    /* 103 */ "Полигон",
    /* 104 */ "Район",
    /* 105 */ "Провинция",
    /* 106 */ "Индекс",
    /* 107 */ "Страна",
    /* 108 */ "Телефон",
    /* 109 */ "Банк",
    /* 110 */ "Номер Счета",
    /* 111 */ "ИНН",
    /* 112 */ "Логотип",
    /* 113 */ "Экзаменировать",
    /* 114 */ "Накладная в ЕВРО",
    /* 115 */ "Введите описание",
    /* 116 */ "Введите цену",
    /* 117 */ "Стереть",
    /* 118 */ "Вы уверены, что хотите стереть элемент?",
    /* 119 */ "Добавить",
    /* 120 */ "Изменить",
    /* 121 */ "Тотализаторы",
    /* 122 */ "Тест",
    /* 123 */ "Счетчики",
    /* 124 */ "Канал",
    /* 125 */ "Фактор",
    /* 126 */ "Численность",
    /* 127 */ "Неверно сконфигурированный элемент",
    /* 128 */ "Величины",
    /* 129 */ "Элементы поврежденные...",
    /* 130 */ "Хотите увидеть поврежденные элементы?",
    /* 131 */ "Следует снова сконфигурировать поврежденные элементы.",
    /* 132 */ "Группы",
    /* 133 */ "Свободные счетчики",
    /* 134 */ "Объединенные счетчики",
    /* 135 */ "Следует ежедневно проверять тарифы и суммы",
    /* 136 */ "Удвоенный элемент",
    /* 137 */ "Этот счетчик объединен в группу",
    /* 138 */ "Модем",
    /* 139 */ "Ошибка в timeout",
    /* 140 */ "Не найден модем",
    /* 141 */ "Поиск модема ...",
    /* 142 */ "Найден модем",
    /* 143 */ "Набирает ...",
    /* 144 */ "Соединяет ...",
    /* 145 */ "Набранный номер телефона занят",
    /* 146 */ "Модем, на который вы звоните не отвечает",
    /* 147 */ "Нет гудков",
    /* 148 */ "Несущая частота не найдена",
    /* 149 */ "Не возможно дозвонится по модему",
    /* 150 */ "Занято",
    /* 151 */ "Вы хотите продолжить?",
    /* 152 */ "Последний",
    /* 153 */ "Сведения по конфигурации",
    /* 154 */ "Сведения",
    /* 155 */ "Все",
    /* 156 */ "Клиенты",
    /* 157 */ "Пустая группа",
    /* 158 */ "Клиент не выбран",
    /* 159 */ "Входы",
    /* 160 */ "Выходы",
    /* 161 */ "Издавать",
    /* 162 */ "Используемый клиентом",
    /* 163 */ "Ошибка при соединении с Базой Данных",
    /* 164 */ "Нетто",
    /* 165 */ "НДС",
    /* 166 */ "Всего",
    /* 167 */ "Количество",
    /* 168 */ "Цена",
    /* 169 */ "Ежедневные суммы",
    /* 170 */ "День",
    /* 171 */ "Скидка",
    /* 172 */ "Скидка",
    /* 173 */ "Закончить работу",
    /* 174 */ "Клиент ещё работает с элементами",
    /* 175 */ "Хотите распечатать накладную сейчас?",
    /* 176 */ "Накладные",
    /* 177 */ "Выбранный элемент нельзя использовать",
    /* 178 */ "Следует проконсильтироваться с перечнем ошибок соединения",
    /* 179 */ "Не законченный",
    /* 180 */ "Не зарегистрированы ошибки в соединении",
    /* 181 */ "Копия",
    /* 182 */ "Счетчик выдал сумму",
    /* 183 */ "Спросить",
    /* 184 */ "Ввести сумму",
    /* 185 */ "Перечень ошибок",
    /* 186 */ "Ошибки",
    /* 187 */ "Накопленные",
    /* 188 */ "Расположены по порядку",
    /* 189 */ "Смотреть",
    /* 190 */ "N? Накладной",
    /* 191 */ "Дата накладной",
    /* 192 */ "У клиента ещё есть не оплаченные накладные",
    /* 193 */ "Понедельник",
    /* 194 */ "Вторник",
    /* 195 */ "Среда",
    /* 196 */ "Четверг",
    /* 197 */ "Пятница",
    /* 198 */ "Суббота",
    /* 199 */ "Воскресенье",
    /* 200 */ "Каждая неделя",
    /* 201 */ "Каждый месяц ",
    /* 202 */ "Автоматическая фактурация",
    /* 203 */ "Позиция (может быть три буквы или меньше)",
    /* 204 */ "Концепт",
    /* 205 */ "Невозможно изменить ИНН клиента Следует добавить нового клиента",
    /* 206 */ "Дать накладную с НДС",
    /* 207 */ "Искать",
    /* 208 */ "Распечатается отрицательная накладная",
    /* 209 */ "Калькулировать",
    /* 210 */ "Секунды",
    /* 211 */ "Пароль",
    /* 212 */ "Повторить пароль",
    /* 213 */ "Новый пароль",
    /* 214 */ "Неверный пароль",
    /* 215 */ "Отмена накладной",
    /* 216 */ "Накладная отменена",
    /* 217 */ "Недостаточно памяти",
    /* 218 */ "Констатированные",
    /* 219 */ "15 минут",
    /* 220 */ "Часов",
    /* 221 */ "Дней",
    /* 222 */ "Количетсво копий",
    /* 223 */ "Приспособленный",
    /* 224 */ "Вешать",
    /* 225 */ "Боды",
    /* 226 */ "Невозможно работать с желаемой скоростью",
    /* 227 */ "10 Реле",
    /* 228 */ "Цифровые входы",
    /* 229 */ "Модем подсоединен",
    /* 230 */ "Описание",
    /* 231 */ "Модель",
    /* 232 */ "Картотека",
    /* 233 */ "Первичное напряжение",
    /* 234 */ "Вторичное напряжение",
    /* 235 */ "Относящее к первичному",
    /* 236 */ "Номер",
    /* 237 */ "Интервал",
    /* 238 */ "Минуты",
    /* 239 */ "Секции",
    /* 240 */ "Терминалы",
    /* 241 */ "Установить как предопределяющий",
    /* 242 */ "Сдвигать",
    /* 243 */ "Освобождать",
    /* 244 */ "Видеть",
    /* 245 */ "Изображение",
    /* 246 */ "Следующая секция",
    /* 247 */ "Вы уверены что хотите освободить элемент?",
    /* 248 */ "Невозможно увидеть архив изображения",
    /* 249 */ "Выбор не возможен",
    /* 250 */ "Максимумы и минимумы",
    /* 251 */ "Дисплей",
    /* 252 */ "Максиметр",
    /* 253 */ "Сброс",
    /* 254 */ "Референция",
    /* 255 */ "Край",
    /* 256 */ "Ровный",
    /* 257 */ "Лощина",
    /* 258 */ "Актуальный",
    /* 259 */ "Часовая зона",
    /* 260 */ "Синхронизировать",
    /* 261 */ "Устанавливать время",
    /* 262 */ "Вид синхронизации",
    /* 263 */ "Батарея",
    /* 264 */ "Не приспособленный",
    /* 265 */ "Линейный",
    /* 266 */ "Потеря",
    /* 267 */ "Нет данных",
    /* 268 */ "Виртуальный",
    /* 269 */ "Праздники",
    /* 270 */ "Месяц",
    /* 271 */ "Год",
    /* 272 */ "Ошибка при регистрации сервера TCP/IP",
    /* 273 */ "Ошибка при соединении с сервером TCP/IP",
    /* 274 */ "Соединен новый клиент TCP/IP",
    /* 275 */ "Отсоединен клиент TCP/IP",
    /* 276 */ "Отсоединен сервер TCP/IP",
    /* 277 */ "Сервер",
    /* 278 */ "Что хотите распечатать?",
    /* 279 */ "Выбрано",
    /* 280 */ "Введите адрес IP сервера",
    /* 281 */ "Выберите папку сервера",
    /* 282 */ "Клиент",
    /* 283 */ "Наступает зима ... ",
    /* 284 */ "Наступает лето ...",
    /* 285 */ "Когда вы хотите произвести смену?",
    /* 286 */ "Незамедлительно",
    /* 287 */ "Ввести дату",
    /* 288 */ "Зима",
    /* 289 */ "Лето",
    /* 290 */ "Следующий",
    /* 291 */ "Ввод в действие",
    /* 292 */ "Запрограммируйте новую смену на зимнее время",
    /* 293 */ "Запрограммируйте новую смену на летнее время ",
    /* 294 */ "Закрытия",
    /* 295 */ "Восстанавливать",
    /* 296 */ "Вы хотите поддерживать данные на базе энергий ?",
    /* 297 */ "Экспортировать",
    /* 298 */ "Адрес базы",
    /* 299 */ "Вход",
    /* 300 */ "Состояние",
    /* 301 */ "Свободное место",
    /* 302 */ "Нормальный",
    /* 303 */ "Во время показательного периода",
    /* 304 */ "Вы хотите сделать копию данных на реставрационной базе?",
    /* 305 */ "Вы хотите стереть данные с реставрационной базы?",
    /* 306 */ "Вы хотите стереть данные закрытия?",
    /* 307 */ "Мощность",
    /* 308 */ "Изобилие элементов",
    /* 309 */ "Этикетки",
    /* 310 */ "Цифровые выходы используемые сигналами тревог программного обеспечения",
    /* 311 */ "Неустойчивость в напряжении",
    /* 312 */ "Неустойчивость в токе",
    /* 313 */ "Действие",
    /* 314 */ "Подтверждение тревоги (№ чтения)",
    /* 315 */ "Актуализировать",
    /* 316 */ "Коммуникации",
    /* 317 */ "Оптика",
    /* 318 */ "Нейтральный ток",
    /* 319 */ "Максимальная потребность",
    /* 320 */ "Предыдущий",
    /* 321 */ "Внутренний",
    /* 322 */ "Внешний",
    /* 323 */ "Каждые три месяца",
    /* 324 */ "Обратный порядок",
    /* 325 */
    "Вы хотите произвести фактурацию автоматическую/n"
    " частичную накопленного потребления до/n дата с предыдущими ценами?",
    /* 326 */ "% Законченно",
    /* 327 */ "В процесе актуализации ...",
    /* 328 */ "Имя",
    /* 329 */ "Фамилии",
    /* 330 */ "Запрограммированные выходы",
    /* 331 */ "Селектор",
    /* 332 */ "Орудие",
    /* 333 */ "Оптимизировать базу данных",
    /* 334 */ "Эта операция может продлится",
    /* 335 */ "В использовании",
    /* 336 */ "Свободные новые",
    /* 337 */ "Свободные старые",
    /* 338 */ "Станции",
    /* 339 */ "Станция",
    /* 340 */ "Счетчик",
    /* 341 */ "Язык",
    /* 342 */ "Каждый день",
    /* 343 */ "Баланс",
    /* 344 */ "Начальный",
    /* 345 */ "Финальный",
    /* 346 */ "Копия безопасности",
    /* 347 */ "Загружать",
    /* 348 */ "Предоплата",
    /* 349 */ "Чек",
    /* 350 */ "Без накладной",
    /* 351 */ "Сейчас",
    /* 352 */ "Директорий",
    /* 353 */ "Работающие счетчики без потребления",
    /* 354 */ "Счетчики без потребления",
    /* 355 */ "Потребление",
    /* 356 */ "Временный",
    /* 357 */ "Ожидающий следующую накладную",
    /* 358 */ "Ожидающий предыдущую накладную",
    /* 359 */ "Вы хотите оставить итог для следующей накладной?",
    /* 360 */ "Оставить итог для следующей накладной",
    /* 361 */ "Использовать констатированные",
    /* 362 */ "Основной счетчик",
    /* 363 */ "Неконтролируемое потребление",
    /* 364 */ "Определено контролируемое потребление",
    /* 365 */ "Неопределено контролируемое потребление",
    /* 366 */ "Линия команды ODBC",
    /* 367 */ "Искать базу данных",
    /* 368 */ "Слишком большой архив изображения",
    /* 369 */ "Верно ли распечатаны все накладные?",
    /* 370 */ "Вы хотите повторить распечатку накладных?",
    /* 371 */ "Система занята",
    /* 372 */ "Копировать",
    /* 373 */ "Приклеивать",
    /* 374 */ "Бесплатное потребление",
    /* 375 */ "Позиция",
    /* 376 */ "Открыть с",
    /* 377 */ "Новый счетчик",
};

std::string clave_idioma() { return "SOFTWARE\\" + NOMBRE_PROGRAMA + "\\Language"; }

// Leading blanks, an optional sign, then digits up to the first other
// character; no digits is 0. Saturates instead of overflowing.
int numero_de_texto(const std::string& texto) {
  std::size_t i = 0;
  while (i < texto.size() && (texto[i] == ' ' || (texto[i] >= '\t' && texto[i] <= '\r'))) ++i;
  bool negativo = false;
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) negativo = texto[i++] == '-';
  long long n = 0;
  for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i) {
    n = n * 10 + (texto[i] - '0');
    if (n > INT_MAX) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negativo) return n > INT_MAX ? INT_MIN : static_cast<int>(-n);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// At most `maximo` bytes, never ending inside a UTF-8 character.
std::string recortar_utf8(const std::string& texto, std::size_t maximo) {
  if (texto.size() <= maximo) return texto;
  std::size_t fin = maximo;
  while (fin > 0 && (static_cast<unsigned char>(texto[fin]) & 0xC0) == 0x80) --fin;
  return texto.substr(0, fin);
}

// The language file, parsed once while it stays the same (start-up asks for
// it three times).
std::shared_ptr<const plat::ini::File> leer_fichero() { return plat::ini::read_shared(Vexa_Ruta_Fichero_Idiomas()); }

void error(const std::string& texto) {
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::message_popup(kTituloError, texto);
}

// True when the font change asks for a restart. When the values cannot be
// written a restart would change nothing and every start would end here, so
// the start goes on after one notice.
bool cambiar_fuentes(const std::string& fuente) {
  if (Vexa_Escribir_Fuentes(fuente) == 0) {
    ui::message_popup(kTituloReiniciar, kTextoReiniciar);
    return true;
  }
  error("The font settings of the language configuration cannot be stored");
  return false;
}

// State of one language dialog while it is open.
struct DialogoIdioma {
  int lista = 0;
  bool terminado = false;
  int valor = -1;
};

// The dialogs' common window: the list of languages and two buttons.
// Returns the panel or the first failure's code.
int construir_dialogo(const std::string& titulo, const std::string& aceptar, const std::string& salir,
                      ui::CtrlCallback al_aceptar, ui::CtrlCallback al_salir, DialogoIdioma& d) {
  std::vector<std::string> nombres;
  Vexa_ObtenerIdiomas(nombres);
  const int panel = Vexa_Ventana_Dialogo(0, titulo, ui::kAutoCentre, ui::kAutoCentre, 120, 220, 0);
  if (panel < 0) return panel;
  const auto falla = [panel](int rc) {
    ui::discard_panel(panel);
    return rc;
  };
  int rc = 0;
  d.lista = ui::new_ctrl(panel, ui::CtrlKind::kRing, "", 25, 35);
  if (d.lista < 0) return falla(d.lista);
  if ((rc = ui::set_attr(panel, d.lista, ui::Attr::kWidth, 150)) < 0) return falla(rc);
  for (std::size_t n = 0; n < nombres.size(); ++n) {
    rc = ui::insert_list_item(panel, d.lista, -1, nombres[n], static_cast<int>(n) + 1);
    if (rc < 0) return falla(rc);
  }
  const struct {
    const std::string& texto;
    int izquierda;
    ui::CtrlCallback callback;
  } botones[] = {{aceptar, 25, al_aceptar}, {salir, 120, al_salir}};
  for (const auto& b : botones) {
    const int boton = ui::new_ctrl(panel, ui::CtrlKind::kCommandButton, b.texto, 80, b.izquierda);
    if (boton < 0) return falla(boton);
    rc = ui::set_attr(panel, boton, ui::Attr::kWidth, 75);
    if (rc >= 0) rc = ui::install_ctrl_callback(panel, boton, b.callback, &d);
    if (rc < 0) return falla(rc);
  }
  ui::centre_panel(panel);
  return panel;
}

// Waits, processing events, until a button ends the dialog or the window
// is gone.
void esperar(int panel, const DialogoIdioma& d) {
  while (!d.terminado && ui::panel_exists(panel)) ui::wait_for_event();
}

// The list's value, or `vacia` when the list holds no language.
int valor_de_lista(int panel, const DialogoIdioma& d, int vacia) {
  int valor = 0;
  return ui::get_ctrl_val(panel, d.lista, valor) == ui::kOk ? valor : vacia;
}

int aceptar_menu(int panel, int, int event, void* data, int, int) {
  auto* d = static_cast<DialogoIdioma*>(data);
  if (event != ui::kCommit || d == nullptr) return 0;
  // An empty list has no language to give: as a cancel.
  d->valor = valor_de_lista(panel, *d, -1);
  d->terminado = true;
  return 0;
}

int cancelar_menu(int, int, int event, void* data, int, int) {
  auto* d = static_cast<DialogoIdioma*>(data);
  if (event != ui::kCommit || d == nullptr) return 0;
  d->valor = -1;
  d->terminado = true;
  return 0;
}

}  // namespace

std::string Vexa_Ruta_Fichero_Idiomas() {
  std::string dir = plat::sys::executable_dir();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + VEXA_FICHERO_IDIOMAS;
}

int Vexa_NumeroDeIdiomas(int& numero) {
  numero = 0;
  if (const auto ini = leer_fichero()) numero = ini->section_count();
  return 0;
}

int Vexa_ObtenerIdiomas(std::vector<std::string>& nombres) {
  nombres.clear();
  const auto ini = leer_fichero();
  if (!ini) return 0;
  const int numero = std::min(ini->section_count(), VEXA_MAX_IDIOMAS);
  for (int n = 1; n <= numero; ++n) {
    std::string nombre;
    if (ini->section_name(n, nombre) != plat::ini::kOk) continue;
    nombres.push_back(recortar_utf8(nombre, VEXA_MAX_NOMBRE_IDIOMA));
  }
  return 0;
}

int Vexa_Leer_Idioma_Registro(int& idioma) {
  idioma = 0;
  std::string texto;
  const int rc = plat::registry::read_string(clave_idioma(), "Language", texto);
  if (rc != plat::registry::kOk) return rc;
  idioma = numero_de_texto(texto);
  return 0;
}

int Vexa_Escribir_Idioma_Registro(int idioma) {
  return plat::registry::write_string(clave_idioma(), "Language", std::to_string(idioma));
}

int Vexa_Leer_Tabla_Idioma(int idioma, std::vector<std::string>& textos) {
  textos.clear();
  const auto ini = leer_fichero();
  std::string seccion;
  if (!ini || ini->section_name(idioma, seccion) != plat::ini::kOk) return -1;
  const int numero = std::max(ini->item_count(seccion), 0);
  textos.assign(static_cast<std::size_t>(numero), std::string());
  for (int i = 0; i < numero; ++i) {
    char clave[16];
    std::snprintf(clave, sizeof clave, "%04d", i);
    if (ini->get_string(seccion, clave, textos[static_cast<std::size_t>(i)]) != plat::ini::kOk) break;
  }
  return 0;
}

std::string Vexa_Leer_Fuente_Dialogo() {
  std::string fuente;
  if (plat::registry::read_string(VEXA_CLAVE_FUENTES, "DialogFontName", fuente) != plat::registry::kOk) fuente.clear();
  return fuente;
}

int Vexa_Escribir_Fuentes(const std::string& fuente) {
  int primero = 0;
  for (const char* valor : VEXA_VALORES_FUENTE) {
    const int rc = plat::registry::write_string(VEXA_CLAVE_FUENTES, valor, fuente);
    if (rc != plat::registry::kOk && primero == 0) primero = rc;
  }
  return primero;
}

std::vector<std::string> Vexa_Etiquetas_Ruso() {
  std::vector<std::string> textos(VEXA_NUM_ETIQUETAS_RUSO, kSinDefinir);
  for (std::size_t n = 0; n < kRuso.size(); ++n) textos[n] = kRuso[n];
  return textos;
}

bool Vexa_AsignarIdioma() {
  if (VEXA_Idioma_RUSO == 1) {
    // Any font at all lets the built-in set go on; only none asks for one.
    if (Vexa_Leer_Fuente_Dialogo().empty() && cambiar_fuentes(VEXA_FUENTE_RUSO)) return false;
    Vexa_Establecer_Etiquetas(Vexa_Etiquetas_Ruso());
    return true;
  }

  if (!Vexa_Leer_Fuente_Dialogo().empty() && cambiar_fuentes("")) return false;

  const std::string ruta = Vexa_Ruta_Fichero_Idiomas();
  if (!plat::sys::file_exists(ruta)) {
    error("File not found : " + ruta);
    return false;
  }
  int numero = 0;
  Vexa_NumeroDeIdiomas(numero);
  int idioma = 0;
  if (Vexa_Leer_Idioma_Registro(idioma) != 0 || idioma < 1 || idioma > numero) {
    if (Vexa_SeleccionarIdioma(idioma) == -1) return false;
    // 0: the file lists no language; the section look-up below says so.
    if (idioma >= 1) Vexa_Escribir_Idioma_Registro(idioma);
  }

  std::vector<std::string> textos;
  if (Vexa_Leer_Tabla_Idioma(idioma, textos) != 0) {
    error("Language section not found at : " + ruta);
    return false;
  }
  Vexa_Establecer_Etiquetas(std::move(textos));
  return true;
}

int AceptarIdioma(int panel, int, int event, void* data, int, int) {
  auto* d = static_cast<DialogoIdioma*>(data);
  if (event != ui::kCommit || d == nullptr) return 0;
  // With an empty list there is no language: 0, which the loader refuses.
  d->valor = valor_de_lista(panel, *d, 0);
  d->terminado = true;
  ui::discard_panel(panel);
  return 0;
}

int Salir_de_Instalacion(int panel, int control, int event, void* data, int data1, int data2) {
  return cancelar_menu(panel, control, event, data, data1, data2);
}

int Vexa_SeleccionarIdioma(int& idioma) {
  idioma = -1;
  DialogoIdioma d;
  const int panel = construir_dialogo("Idioma / Language", "OK", "Quit", AceptarIdioma, Salir_de_Instalacion, d);
  if (panel < 0) return idioma;
  ui::set_mouse_cursor(ui::kCursorDefault);
  ui::display_panel(panel);
  esperar(panel, d);
  // Quit leaves the window too: nothing of the dialog outlives its answer.
  if (ui::panel_exists(panel)) ui::discard_panel(panel);
  idioma = d.terminado ? d.valor : -1;
  return idioma;
}

int Vexa_Modificar_Idioma_Seleccionado() {
  DialogoIdioma d;
  const int panel = construir_dialogo(etiqueta(TXT_IDIOMA), etiqueta(TXT_ACEPTAR), etiqueta(TXT_CANCELAR), aceptar_menu,
                                      cancelar_menu, d);
  if (panel < 0) return -1;
  ui::install_popup(panel);
  ui::set_mouse_cursor(ui::kCursorDefault);
  esperar(panel, d);
  if (ui::panel_exists(panel)) {
    ui::remove_popup(panel);
    ui::discard_panel(panel);
  }
  return d.terminado ? d.valor : -1;
}
